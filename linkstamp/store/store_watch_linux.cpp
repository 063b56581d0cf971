#include "store_watch_linux.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include "store_layout_linux.h"
#include "unique_fd_linux.h"

namespace linkstamp {
namespace {

namespace fs = std::filesystem;

// Whatever a list's items go through: written in place, swapped in by a
// save, added, removed, touched.
constexpr uint32_t kListMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                               IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// Lists coming and going, and the root itself moved or removed. The root
// may be a link, which is followed: where it points is the user's choice.
constexpr uint32_t kRootMask =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Something appearing where the root (or a directory on its way) is to be.
constexpr uint32_t kAncestorMask = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// A root that cannot be watched however often it is tried (one we may not
// read) is looked at again at each wait instead.
constexpr int kEstablishAttempts = 8;

// How often the root's path is looked at while nothing else happens: a
// directory above it renamed tells no watch, and its news must still come
// within the watch's bound once the settle is added.
constexpr double kPathLookSeconds = 0.2;

enum class Role { kRoot, kList, kAncestor };

// Which directory a path names now, when it names one.
using Identity = std::optional<std::pair<dev_t, ino_t>>;

Identity identityOf(const fs::path& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return std::make_pair(st.st_dev, st.st_ino);
}

class InotifyStoreChanges final : public StoreChanges {
 public:
  InotifyStoreChanges(fs::path root, const Clock& clock, int inputFd, UniqueFd inotify)
      : root_(std::move(root)), clock_(clock), inputFd_(inputFd), inotify_(std::move(inotify)) {
    establish();
  }

  StoreNews waitUntil(Seconds deadline) override {
    for (;;) {
      // A directory above the root renamed or replaced tells the root's
      // watch nothing: the path is looked at on every wait.
      if (identityOf(root_) != identity_) reestablish();
      if (inputEnded_) return StoreNews::kInputEnded;
      if (pending_) {
        pending_ = false;
        return StoreNews::kChanged;
      }
      const Seconds left = deadline - clock_.now();
      if (left <= Seconds{0}) return StoreNews::kQuiet;
      const double ms = std::ceil(std::min(left.count(), kPathLookSeconds) * 1000.0);
      pollfd fds[2] = {{inotify_.get(), POLLIN, 0}, {inputFd_, POLLIN, 0}};
      if (poll(fds, 2, static_cast<int>(ms)) < 0) continue;  // EINTR; nothing else can fail here
      if (fds[0].revents != 0) readEvents();
      if (fds[1].revents != 0) drainInput();
    }
  }

 private:
  void dropWatches() {
    for (const auto& [wd, role] : watches_) inotify_rm_watch(inotify_.get(), wd);
    watches_.clear();
  }

  void establish() {
    dropWatches();
    for (int attempt = 0; attempt < kEstablishAttempts; ++attempt) {
      identity_ = identityOf(root_);
      if (identity_) {
        const int wd = inotify_add_watch(inotify_.get(), root_.c_str(), kRootMask);
        if (wd < 0) {
          if (errno == ENOENT || errno == ENOTDIR) continue;  // gone since it was looked at
          return;
        }
        watches_[wd] = Role::kRoot;
        watchLists();
        // Its identity now, should it have been swapped since it was looked at.
        identity_ = identityOf(root_);
        return;
      }
      if (!watchNearestAncestor()) return;
    }
  }

  void watchLists() {
    // Open only while the names are read.
    const UniqueFd rootFd = layout::openRoot(root_.string());
    if (!rootFd) return;
    for (const std::string& name : layout::listNames(rootFd.get())) {
      const int wd = inotify_add_watch(inotify_.get(), (root_ / name).c_str(), kListMask);
      // A list gone since, or past the user's inotify limit: it makes no
      // news of its own, though its coming and going still does.
      if (wd >= 0) watches_[wd] = Role::kList;
    }
  }

  // Watches the nearest directory above the root that exists. False when
  // the directory below it, on the way to the root, appeared meanwhile:
  // then everything is tried again.
  bool watchNearestAncestor() {
    fs::path below = root_;
    for (fs::path dir = root_.parent_path();; below = dir, dir = dir.parent_path()) {
      const int wd = inotify_add_watch(inotify_.get(), dir.c_str(), kAncestorMask);
      if (wd >= 0) {
        watches_[wd] = Role::kAncestor;
        if (!identityOf(below)) return true;
        inotify_rm_watch(inotify_.get(), wd);
        watches_.erase(wd);
        return false;
      }
      if (dir == dir.parent_path()) return true;  // nothing to watch: each wait looks at the path
    }
  }

  // Watches again from scratch; a change when the root came or went.
  void reestablish() {
    const Identity before = identity_;
    establish();
    if (identity_ != before) pending_ = true;
  }

  void readEvents() {
    alignas(inotify_event) char buffer[16384];
    bool structural = false;
    for (;;) {
      // Non-blocking: read until nothing is left.
      const ssize_t n = read(inotify_.get(), buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if ((event->mask & IN_Q_OVERFLOW) != 0) {
          // Events were lost, lists added among them perhaps.
          pending_ = true;
          structural = true;
          continue;
        }
        const auto found = watches_.find(event->wd);
        if (found == watches_.end()) continue;  // a watch dropped already
        const Role role = found->second;
        if ((event->mask & IN_IGNORED) != 0) watches_.erase(found);
        switch (role) {
          case Role::kList:
            pending_ = true;
            break;
          case Role::kRoot:
            if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0 || (event->mask & IN_ISDIR) != 0) {
              pending_ = true;
              structural = true;
            }
            break;
          case Role::kAncestor:
            structural = true;
            break;
        }
      }
    }
    if (structural) reestablish();
  }

  void drainInput() {
    char buffer[65536];
    const ssize_t n = read(inputFd_, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) inputEnded_ = true;
  }

  const fs::path root_;
  const Clock& clock_;
  const int inputFd_;
  const UniqueFd inotify_;
  std::map<int, Role> watches_;
  Identity identity_;
  bool pending_ = false;
  bool inputEnded_ = false;
};

}  // namespace

std::unique_ptr<StoreChanges> watchLinuxStore(const std::filesystem::path& root, const Clock& clock, int inputFd) {
  UniqueFd inotify(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
  if (!inotify) return nullptr;
  return std::make_unique<InotifyStoreChanges>(root, clock, inputFd, std::move(inotify));
}

}  // namespace linkstamp
