#pragma once
// Where lists and items live in the store's tree, and how outside names are
// checked before they come near a path.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "unique_fd_linux.h"

namespace linkstamp::layout {

inline constexpr std::string_view kItemSuffix = ".ics";

// A name that stands for exactly one entry of one directory: not empty, not
// "." or "..", holding neither '/' nor NUL. Anything else finds nothing.
bool isEntryName(std::string_view name);

// The file name of the item with this identifier; empty when the
// identifier can name no item (an entry name that is also UTF-8).
std::string itemFileName(std::string_view identifier);

// The identifier of the item held by a file of this name; empty when the
// file is no item file (its name without ".ics" must be an entry name and
// UTF-8, since identifiers travel in replies).
std::string_view identifierOfFile(std::string_view fileName);

// The root, or an invalid fd when it cannot be opened. The root itself may
// be a link: where it points is the user's choice.
UniqueFd openRoot(const std::string& root);

// A list directly inside the root, never through a link.
UniqueFd openList(int rootFd, const std::string& name);

// The names of the lists, in byte order. Links are skipped: the store never
// follows a link out of its own tree.
std::vector<std::string> listNames(int rootFd);

// The file names of a list's items, in byte order of the file names. Only
// regular files (links are skipped, as above) whose name is an item file.
std::vector<std::string> itemFileNames(int listFd);

// Those of them that wanted takes, which is asked of each name before
// anything else: reading a large list for a few names copies and checks no
// other.
std::vector<std::string> itemFileNamesAmong(int listFd, const std::function<bool(std::string_view)>& wanted);

}  // namespace linkstamp::layout
