#pragma once
// Memory for one uriparser parse, taken from a few blocks and given back
// all at once. The parser allocates a node per path segment; from malloc
// each costs half its size again in bookkeeping, so a link of many short
// segments made the parse hold about eight times the link. Here a node
// costs its size alone.
#include <uriparser/Uri.h>  // UriBase.h itself lacks the extern "C"

#include <cstddef>

namespace linkstamp {

class UriArena {
 public:
  UriArena();
  ~UriArena();
  UriArena(const UriArena&) = delete;
  UriArena& operator=(const UriArena&) = delete;

  // For the *MmA calls, while the arena lives. Its free does nothing: all
  // of it goes back when the arena ends.
  UriMemoryManager* manager() { return &manager_; }

  // Null when the memory cannot be had, as malloc.
  void* allocate(std::size_t size);
  // How many bytes lie from an allocation of this arena to the end of its
  // block; 0 for a pointer that is not one.
  std::size_t bytesAfter(const void* allocation) const;

 private:
  UriMemoryManager manager_;
  void* blocks_ = nullptr;  // the newest block; each begins with the one before
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t nextBlock_ = 0;  // the size of the block taken last
};

}  // namespace linkstamp
