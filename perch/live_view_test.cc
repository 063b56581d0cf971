/*
 * Exercises the address lookup against simulated windows and views, so the tree it walks is fully
 * known. Addresses are taken from live objects and passed as plain numbers, as a host would pass
 * them. One test varies where the address points; the other closes a window between lookups.
 */
#include "perch/live_view.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "perch/sim/appkit.h"
#include "perch/test_refs.h"

namespace perch {
namespace {

using testing::Ref;

std::uint64_t AddressOf(const void* object) { return reinterpret_cast<std::uintptr_t>(object); }
// Converting a window or view to Object* outranks converting it to void*, so the number comes from
// the Object base. The cast then picks the overload above instead of recursing.
std::uint64_t AddressOf(simkit::Object* object) {
  return AddressOf(static_cast<const void*>(object));
}

TEST(FindLiveView, TakesOnlyViewsInTheContentViewsOfCurrentWindows) {
  simkit::Window* first = simkit::CreateWindow(simkit::WindowClass(), {}, 0);
  simkit::Window* window = simkit::CreateWindow(simkit::WindowClass(), {}, 0);
  simkit::View* inside = simkit::CreateView(window);
  // Two levels below inside, so finding it takes the recursion in TreeHolds.
  simkit::View* deeper = simkit::CreateSubview(simkit::CreateSubview(inside));
  simkit::View* lone = simkit::CreateView(nullptr);
  simkit::View* below_lone = simkit::CreateSubview(lone);
  // Supplies a non-null address that belongs to no view.
  int local = 0;
  struct Case {
    const char* name;
    std::uint64_t address;
    simkit::Object* expected;
  } cases[] = {
      {"a content view", AddressOf(window->contentView), window->contentView},
      {"the first window's content view", AddressOf(first->contentView), first->contentView},
      {"a view inside a content view", AddressOf(inside), inside},
      {"a view further inside", AddressOf(deeper), deeper},
      {"a view in no window", AddressOf(lone), nullptr},
      {"a view inside one in no window", AddressOf(below_lone), nullptr},
      {"a window, not a view", AddressOf(window), nullptr},
      {"zero", 0, nullptr},
      {"no object at all", AddressOf(&local), nullptr},
      {"one byte into a content view", AddressOf(window->contentView) + 1, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindLiveView(c.address), Ref(c.expected)) << c.name;
  }
}

TEST(FindLiveView, ViewsOfAClosedWindowAreNoLongerTaken) {
  simkit::Window* kept = simkit::CreateWindow(simkit::WindowClass(), {}, 0);
  simkit::Window* closed = simkit::CreateWindow(simkit::WindowClass(), {}, 0);
  const std::uint64_t content = AddressOf(closed->contentView);
  const std::uint64_t inside = AddressOf(simkit::CreateView(closed));
  // Shows the address was found while the window was open, so the later null results come from
  // closing it.
  ASSERT_EQ(FindLiveView(content), Ref(closed->contentView));

  simkit::CloseWindow(*closed);
  EXPECT_EQ(FindLiveView(content), nullptr);
  EXPECT_EQ(FindLiveView(inside), nullptr);
  EXPECT_EQ(FindLiveView(AddressOf(kept->contentView)), Ref(kept->contentView));
}

}  // namespace
}  // namespace perch
