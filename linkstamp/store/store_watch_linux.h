#pragma once
// --watch on Linux: inotify on the store's root and on each list in it.
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "clock.h"
#include "store_changes.h"

namespace linkstamp {

// News of the tree at root and of the end of inputFd (read and thrown away
// meanwhile; -1 for none). Lists are followed as they come and go, and a
// root that is missing (or moved away, or replaced) is waited for by
// watching the nearest directory above it that exists: its coming back is
// a change. Holds no descriptor open between waits but the inotify one, so
// it stands in the way of no rename or removal. Null when the system gives
// no inotify instance.
std::unique_ptr<StoreChanges> watchLinuxStore(const std::filesystem::path& root, const Clock& clock,
                                              int inputFd = STDIN_FILENO);

}  // namespace linkstamp
