#pragma once
// Reading one item file and replacing it atomically, relative to the
// directory that holds it.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace linkstamp {

struct FileContents {
  std::string bytes;
  mode_t mode = 0;  // permission bits
};

// The whole content of the regular file fileName directly inside dirFd.
// None when it is missing, a link, not a regular file or cannot be read.
std::optional<FileContents> readItemFile(int dirFd, const std::string& fileName);

// Replaces the file's content with replacement when it still holds exactly
// expected: a temporary file in the same directory, flushed and renamed over
// the original, then the directory flushed. The original keeps its content
// when anything fails or when it changed since expected was read; no
// temporary file is left behind. True when the new content is in place and
// flushed.
bool replaceItemFileIfUnchanged(int dirFd, const std::string& fileName, std::string_view expected,
                                std::string_view replacement);

}  // namespace linkstamp
