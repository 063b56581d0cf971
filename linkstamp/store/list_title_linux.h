#pragma once
// A list's title, as vdir tools keep it: a file named "displayname"
// directly in the list's directory, holding a UTF-8 label.
#include <cstddef>
#include <string>

namespace linkstamp {

inline constexpr char kDisplayNameFile[] = "displayname";

// A label longer than this is no label: it could not be shown as a title.
inline constexpr std::size_t kMostDisplayNameBytes = 4096;

// The title of the list open at listFd, whose directory is named listName:
// the displayname file's content, its final line breaks taken off. The
// list's name instead when that file is missing, a link (it is never
// followed), no regular file, unreadable, longer than kMostDisplayNameBytes,
// empty once trimmed, not UTF-8, or holding a NUL.
std::string listTitle(int listFd, const std::string& listName);

}  // namespace linkstamp
