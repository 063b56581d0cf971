#include "perch/live_view.h"

namespace perch {
namespace {

struct Search {
  std::uint64_t address = 0;
  ObjectRef found = nullptr;
};

bool Matches(ObjectRef view, Search& search) {
  if (reinterpret_cast<std::uintptr_t>(view) != search.address) return false;
  search.found = view;
  return true;
}

bool ContentViewMatches(ObjectRef window, void* search) {
  ObjectRef content = platform::ContentView(window);
  return content != nullptr && Matches(content, *static_cast<Search*>(search));
}

bool TreeHolds(ObjectRef view, void* search) {
  return Matches(view, *static_cast<Search*>(search)) ||
         platform::VisitSubviews(view, &TreeHolds, search);
}

bool BelowContentView(ObjectRef window, void* search) {
  ObjectRef content = platform::ContentView(window);
  return content != nullptr && platform::VisitSubviews(content, &TreeHolds, search);
}

}  // namespace

ObjectRef FindLiveView(std::uint64_t address) {
  // Names no view, so nothing need be listed.
  if (address == 0) return nullptr;
  Search search{address};
  // Hosts pass a window's content view, so every window's is compared before
  // any is searched below.
  if (platform::VisitWindows(&ContentViewMatches, &search) ||
      platform::VisitWindows(&BelowContentView, &search)) {
    return search.found;
  }
  return nullptr;
}

}  // namespace perch
