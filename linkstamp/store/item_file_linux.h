#pragma once
// Reading one item file, and replacing it only while it is still the very
// file that was read, relative to the directory that holds it. How this
// holds against other writers is set out in README.md ("Other writers").
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "unique_fd_linux.h"

namespace linkstamp {

struct FileContents {
  std::string bytes;
  mode_t mode = 0;  // permission bits
};

// The whole content of the regular file fileName directly inside dirFd.
// None when it is missing, a link, not a regular file or cannot be read.
std::optional<FileContents> readItemFile(int dirFd, const std::string& fileName);

// An item file held open: what was read through fd, and which file that is.
struct OpenedFile {
  UniqueFd fd;
  dev_t device = 0;
  ino_t inode = 0;
  FileContents contents;
};

// As readItemFile, keeping the file open and its identity.
std::optional<OpenedFile> openItemFile(int dirFd, const std::string& fileName);

// The save lock of one list: an exclusive flock on its directory, held
// while this lives. It creates no file; only linkstamp's saves take it.
class SaveLock {
 public:
  explicit SaveLock(int dirFd);
  ~SaveLock();
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;
  bool held() const { return held_; }

 private:
  int dirFd_;
  bool held_ = false;
};

// Under the list's save lock: puts a new file holding replacement (mode
// original's) in fileName's place, but only if the file that this takes
// out is original's very file, still holding exactly original's bytes;
// otherwise what it took out goes back. True when fileName then holds the
// new file with exactly replacement and the old file is gone; false leaves
// fileName as the other writers left it.
bool replaceItemFile(int dirFd, const std::string& fileName, const OpenedFile& original, std::string_view replacement);

// Under the list's save lock: clears the temporary name that saves of
// fileName use of what a killed save left there. The leftover is removed
// when redundant says its bytes hold nothing that is not also elsewhere,
// and is otherwise moved aside to ".linkstamp-kept-<inode>.tmp" for the
// user, so that it no longer stands in the way.
void clearLeftover(int dirFd, const std::string& fileName, const std::function<bool(std::string_view)>& redundant);

}  // namespace linkstamp
