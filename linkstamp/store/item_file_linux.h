#pragma once
// Reading one item file, and replacing it only while it is still the very
// file that was read, relative to the directory that holds it. How this
// holds against other writers is set out in README.md ("Other writers").
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "clock.h"
#include "unique_fd_linux.h"

namespace linkstamp {

struct FileContents {
  std::string bytes;
  mode_t mode = 0;  // permission bits
};

// The whole content of the regular file fileName directly inside dirFd.
// None when it is missing, a link, not a regular file or cannot be read.
std::optional<FileContents> readItemFile(int dirFd, const std::string& fileName);

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// An item file held open for a save: which file it is, and its mode. Its
// bytes are compared where they stand (holdsExactly), never copied.
struct HeldFile {
  UniqueFd fd;
  FileIdentity identity;
  mode_t mode = 0;  // permission bits
};

// The regular file fileName directly inside dirFd, opened; none when it is
// missing, a link or not a regular file.
std::optional<HeldFile> holdItemFile(int dirFd, const std::string& fileName);

enum class Holds { kExactly, kOther, kUnreadable };

// Whether the file open at fd holds exactly expected, read piece by piece.
Holds holdsExactly(int fd, std::string_view expected);

// The save lock of one list: an exclusive flock on its directory, held
// while this lives. It creates no file; only linkstamp's saves take it.
// Waits at most limit, timed on clock, for another save to let it go.
class SaveLock {
 public:
  SaveLock(int dirFd, const Clock& clock, Seconds limit);
  ~SaveLock();
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;
  bool held() const { return held_; }
  // Not held because another save kept it past the limit.
  bool timedOut() const { return timedOut_; }

 private:
  int dirFd_;
  bool held_ = false;
  bool timedOut_ = false;
};

// How a replacement ended.
enum class Replaced {
  kYes,          // fileName holds the new file with exactly the new bytes; the old file is gone
  kNotSwapped,   // refused before the swap: nothing changed
  kSwappedBack,  // what the swap took out was not the original, so it went back
  kChangedSince  // the new file went in, and another program changed or replaced it since
};

// Under the list's save lock: puts a new file holding replacement (with
// original's mode) in fileName's place, but only if the file that this takes
// out is original's very file, still holding exactly originalBytes. The new
// file is first named temporary (or, should that be taken by now, another
// name of the item's own). Whatever is refused leaves fileName as the other
// writers left it.
Replaced replaceItemFile(int dirFd, const std::string& fileName, const std::string& temporary, const HeldFile& original,
                         std::string_view originalBytes, std::string_view replacement);

// How many files moved aside for the user each item keeps, the newest.
inline constexpr int kKeptPerItem = 3;

// Under the list's save lock: clears the temporary names that saves of
// fileName use of what a killed save left there, and answers the name this
// save may use. A leftover is removed when redundant says its bytes hold
// nothing that is not also elsewhere, and is otherwise moved aside to
// ".<file name>.linkstamp-kept-<n>.tmp" (n above every such name there)
// for the user, of which the newest kKeptPerItem stay. When the usual name
// cannot be cleared (a file this user may not remove or move), the save uses
// ".<file name>.linkstamp-<n>.tmp" instead, so that nothing blocks it.
std::string clearLeftovers(int dirFd, const std::string& fileName,
                           const std::function<bool(std::string_view)>& redundant);

}  // namespace linkstamp
