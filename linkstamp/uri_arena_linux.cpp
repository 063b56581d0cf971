#include "uri_arena_linux.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace linkstamp {
namespace {

// uriparser's nodes hold pointers and bytes, nothing aligned wider.
constexpr std::size_t kAlign = alignof(void*);
// Blocks double from 4 KiB, so a short link takes one small block, up to
// 1 MiB, so a long one leaves at most that much unused.
constexpr std::size_t kFirstBlock = std::size_t{1} << 12;
constexpr std::size_t kLastBlock = std::size_t{1} << 20;

// What begins each block. An allocation has no header: a node costs its size.
struct BlockHeader {
  void* before;
  std::size_t size;
};
constexpr std::size_t kBlockHeader = (sizeof(BlockHeader) + kAlign - 1) / kAlign * kAlign;

std::size_t roundUp(std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

UriArena& arenaOf(UriMemoryManager* manager) { return *static_cast<UriArena*>(manager->userData); }

void* arenaMalloc(UriMemoryManager* manager, std::size_t size) { return arenaOf(manager).allocate(size); }

// Not called by a parse as far as we know, but part of the contract: with
// no size kept per allocation, the old contents are copied up to the new
// size or the end of their block, whichever is first. Bytes past the old
// size are left unspecified by realloc anyway.
void* arenaRealloc(UriMemoryManager* manager, void* old, std::size_t size) {
  UriArena& arena = arenaOf(manager);
  void* fresh = arena.allocate(size);
  if (fresh == nullptr || old == nullptr) return fresh;
  std::memmove(fresh, old, std::min(size, arena.bytesAfter(old)));
  return fresh;
}

void arenaFree(UriMemoryManager*, void*) {}

}  // namespace

UriArena::UriArena() : manager_{arenaMalloc, uriEmulateCalloc, arenaRealloc, uriEmulateReallocarray, arenaFree, this} {}

UriArena::~UriArena() {
  while (blocks_ != nullptr) {
    BlockHeader header{};
    std::memcpy(&header, blocks_, sizeof header);
    std::free(blocks_);
    blocks_ = header.before;
  }
}

void* UriArena::allocate(std::size_t size) {
  // Called from C: failing is a null pointer, never an exception. No link
  // asks for this much; the bound also keeps the sums below from wrapping.
  if (size > (std::size_t{1} << 40)) return nullptr;
  const std::size_t need = roundUp(size == 0 ? 1 : size);
  if (need > left_) {
    nextBlock_ = nextBlock_ == 0 ? kFirstBlock : std::min(nextBlock_ * 2, kLastBlock);
    const BlockHeader header{blocks_, std::max(nextBlock_, kBlockHeader + need)};
    void* block = std::malloc(header.size);
    if (block == nullptr) return nullptr;
    std::memcpy(block, &header, sizeof header);
    blocks_ = block;
    next_ = static_cast<char*>(block) + kBlockHeader;
    left_ = header.size - kBlockHeader;
  }
  char* start = next_;
  next_ += need;
  left_ -= need;
  return start;
}

std::size_t UriArena::bytesAfter(const void* allocation) const {
  const auto* at = static_cast<const char*>(allocation);
  for (void* block = blocks_; block != nullptr;) {
    BlockHeader header{};
    std::memcpy(&header, block, sizeof header);
    const auto* begin = static_cast<const char*>(block);
    // Compared as addresses: the pointer may lie in any block.
    const auto a = reinterpret_cast<std::uintptr_t>(at), b = reinterpret_cast<std::uintptr_t>(begin);
    if (a >= b + kBlockHeader && a < b + header.size) return header.size - (a - b);
    block = header.before;
  }
  return 0;  // not this arena's: nothing is copied
}

}  // namespace linkstamp
