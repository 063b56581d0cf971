#include "perch/frame_override.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "perch/test_refs.h"

namespace perch {
namespace {

using testing::Kept;
using testing::NewWindowClass;
using testing::PlatformImp;
using testing::Ref;

// Reaches into the strip of the 800x600 screen, whose strip is 25 high.
constexpr simkit::Rect kIntoStrip{100, 560, 300, 40};
constexpr simkit::Rect kBelowStrip{100, 535, 300, 40};

class FrameOverride : public ::testing::Test {
 protected:
  void SetUp() override { simkit::SetScreens({{{0, 0, 800, 600}, 25}}); }

  simkit::Window& NewWindow(simkit::Class* cls, std::uint64_t behavior = 0) {
    return *simkit::CreateWindow(cls, {0, 0, 100, 100}, behavior);
  }

  simkit::Rect Moved(simkit::Window& window, simkit::Rect frame) {
    simkit::SetFrameDisplay(window, frame);
    return window.frame;
  }

  const void* OwnImp(const simkit::Class& cls) {
    return reinterpret_cast<const void*>(cls.methods.at(simkit::ConstrainFrameSelector()).imp);
  }
};

TEST_F(FrameOverride, InstallKeepsTheInheritedConstraintAndReplacesOnThisClassOnly) {
  simkit::Class* cls = NewWindowClass();
  simkit::Class* sibling = NewWindowClass();
  simkit::Window& window = NewWindow(cls);

  InstallFrameOverride(Ref(&window));

  EXPECT_EQ(Kept(*cls), PlatformImp());
  EXPECT_EQ(OwnImp(*cls), reinterpret_cast<const void*>(platform::IslandFrameImp()));
  EXPECT_EQ(cls->methods.at(simkit::ConstrainFrameSelector()).types, simkit::ConstrainFrameTypes());
  EXPECT_EQ(OwnImp(*simkit::WindowClass()), PlatformImp());
  EXPECT_FALSE(sibling->methods.contains(simkit::ConstrainFrameSelector()));
}

TEST_F(FrameOverride, ClassWithItsOwnConstraintKeepsThatOne) {
  simkit::Class* cls = NewWindowClass();
  auto own = [](void*, simkit::Selector, simkit::Rect r, void*) {
    return simkit::Rect{r.x, 0, r.width, r.height};
  };
  simkit::ReplaceMethod(cls, simkit::ConstrainFrameSelector(), own, "own types");
  simkit::Window& window = NewWindow(cls);

  InstallFrameOverride(Ref(&window));
  ApplyIslandFlag(Ref(&window), false);

  EXPECT_EQ(Kept(*cls), reinterpret_cast<const void*>(+own));
  EXPECT_EQ(Moved(window, kIntoStrip), (simkit::Rect{100, 0, 300, 40}));
}

TEST_F(FrameOverride, SecondWindowOfAClassDoesNotInstallAgain) {
  simkit::Class* cls = NewWindowClass();
  simkit::Window& first = NewWindow(cls);
  simkit::Window& second = NewWindow(cls);

  InstallFrameOverride(Ref(&first));
  InstallFrameOverride(Ref(&second));
  ApplyIslandFlag(Ref(&first), true);
  ApplyIslandFlag(Ref(&second), false);

  EXPECT_EQ(Kept(*cls), PlatformImp());
  EXPECT_EQ(Moved(first, kIntoStrip), kIntoStrip);
  EXPECT_EQ(Moved(second, kIntoStrip), kBelowStrip);
}

TEST_F(FrameOverride, IslandFrameFollowsTheFlagAndTheKeptImplementation) {
  simkit::Class* cls = NewWindowClass();
  simkit::Window& placed = NewWindow(cls);
  simkit::Window& never_placed = NewWindow(cls);
  simkit::Window& subclass_window = NewWindow(NewWindowClass(cls));
  InstallFrameOverride(Ref(&placed));

  Rect proposed = testing::FromSim(kIntoStrip);
  SelectorRef sel = platform::ConstrainFrameSelector();
  ObjectRef screen = Ref(simkit::Screens().front());
  Rect below = testing::FromSim(kBelowStrip);

  ApplyIslandFlag(Ref(&placed), true);
  EXPECT_EQ(IslandFrame(Ref(&placed), sel, proposed, screen), proposed);
  EXPECT_EQ(IslandFrame(Ref(&placed), sel, proposed, nullptr), proposed);
  ApplyIslandFlag(Ref(&placed), false);
  EXPECT_EQ(IslandFrame(Ref(&placed), sel, proposed, screen), below);
  // No flag recorded: the platform's constraint still applies.
  EXPECT_EQ(IslandFrame(Ref(&never_placed), sel, proposed, screen), below);
  // A subclass that only inherits IslandFrame keeps nothing of its own and
  // gets what its overridden superclass kept.
  EXPECT_EQ(IslandFrame(Ref(&subclass_window), sel, proposed, screen), below);
}

TEST_F(FrameOverride, RunTimeDerivedClassKeepsThePlatformConstraintNotIslandFrame) {
  simkit::Class* cls = NewWindowClass();
  simkit::Window& window = NewWindow(cls);
  InstallFrameOverride(Ref(&window));
  ApplyIslandFlag(Ref(&window), true);

  simkit::Class* derived = simkit::DeriveClassForObserving(window);
  simkit::Class* twice = simkit::DeriveClassForObserving(window);
  InstallFrameOverride(Ref(&window));
  ApplyIslandFlag(Ref(&window), false);

  EXPECT_EQ(Kept(*twice), PlatformImp());
  EXPECT_FALSE(Kept(*derived).has_value());
  EXPECT_EQ(Moved(window, kIntoStrip), kBelowStrip);
}

// The platform derives a class for a window it starts observing after the
// window was placed; until the window is placed again its new class keeps
// nothing, and a flag that is off must still leave the constraint in force.
TEST_F(FrameOverride, ClassDerivedAfterPlacementUsesTheNearestKeptConstraint) {
  struct Case {
    const char* name;
    bool flag;
    int derivations;
    simkit::Rect expected;
  } cases[] = {
      {"FlagOff", false, 1, kBelowStrip},
      {"FlagOffDerivedTwice", false, 2, kBelowStrip},
      {"FlagOn", true, 1, kIntoStrip},
  };
  for (const Case& c : cases) {
    simkit::Window& window = NewWindow(NewWindowClass());
    InstallFrameOverride(Ref(&window));
    ApplyIslandFlag(Ref(&window), c.flag);
    for (int i = 0; i < c.derivations; ++i) {
      EXPECT_FALSE(Kept(*simkit::DeriveClassForObserving(window)).has_value()) << c.name;
    }

    const int before = window.platformConstraintCount;
    EXPECT_EQ(Moved(window, kIntoStrip), c.expected) << c.name;
    EXPECT_EQ(window.platformConstraintCount - before, c.flag ? 0 : 1) << c.name;
  }
}

TEST_F(FrameOverride, DerivedClassOfAClassWithItsOwnConstraintKeepsThatOne) {
  simkit::Class* cls = NewWindowClass();
  auto own = [](void*, simkit::Selector, simkit::Rect r, void*) {
    return simkit::Rect{r.x, 7, r.width, r.height};
  };
  simkit::ReplaceMethod(cls, simkit::ConstrainFrameSelector(), own, "own types");
  simkit::Window& window = NewWindow(cls);
  InstallFrameOverride(Ref(&window));

  simkit::Class* derived = simkit::DeriveClassForObserving(window);
  InstallFrameOverride(Ref(&window));
  ApplyIslandFlag(Ref(&window), false);

  EXPECT_EQ(Kept(*derived), reinterpret_cast<const void*>(+own));
  EXPECT_EQ(Moved(window, kIntoStrip).y, 7);
}

// Host classes whose own constraint sends to super, above and below
// overridden classes. Each case builds a chain of classes under NSWindow,
// overrides some of them in the order given, then moves a window of one of
// them into the strip.
struct ChainClass {
  int parent;                   // index into the chain; -1 for NSWindow
  std::optional<double> shift;  // an own constraint that calls super, then shifts
};

struct SuperCase {
  const char* name;
  std::vector<ChainClass> chain;
  std::vector<int> overridden;  // in this order
  int window_class;
  std::optional<bool> flag;  // none: never placed
  bool observed;             // derived at run time after placement, then placed again
  simkit::Rect expected;
  int platform_runs;
};

void PrintTo(const SuperCase& c, std::ostream* os) { *os << c.name; }

class SuperChainTable : public FrameOverride, public ::testing::WithParamInterface<SuperCase> {
 protected:
  void Override(simkit::Class* cls) { InstallFrameOverride(Ref(&NewWindow(cls))); }
};

TEST_P(SuperChainTable, EndsAtThePlatformConstraintOnce) {
  const SuperCase& c = GetParam();
  std::vector<simkit::Class*> classes;
  for (const ChainClass& line : c.chain) {
    simkit::Class* parent = line.parent < 0 ? simkit::WindowClass() : classes[line.parent];
    classes.push_back(line.shift ? testing::NewShiftingClass(parent, *line.shift)
                                 : NewWindowClass(parent));
    ASSERT_NE(classes.back(), nullptr);
  }
  for (int index : c.overridden) Override(classes[index]);

  simkit::Window& window = NewWindow(classes[c.window_class]);
  if (c.flag) {
    InstallFrameOverride(Ref(&window));
    ApplyIslandFlag(Ref(&window), *c.flag);
  }
  if (c.observed) {
    simkit::DeriveClassForObserving(window);
    InstallFrameOverride(Ref(&window));
  }

  int before = window.platformConstraintCount;
  EXPECT_EQ(Moved(window, kIntoStrip), c.expected);
  EXPECT_EQ(window.platformConstraintCount - before, c.platform_runs);
  // The call left nothing behind: the same move gives the same answer.
  EXPECT_EQ(Moved(window, kIntoStrip), c.expected);
}

// kIntoStrip moved 3 (and 5) points right, and below the strip.
constexpr simkit::Rect kShifted3Below{103, 535, 300, 40};
constexpr simkit::Rect kShifted8Below{108, 535, 300, 40};

// A table reads by its columns, which the formatter would take apart.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Calls, SuperChainTable,
    ::testing::Values(
        SuperCase{"SubclassOverriddenAfterItsSuperclass", {{-1, {}}, {0, 3}}, {0, 1}, 1,
                  false, false, kShifted3Below, 1},
        SuperCase{"SubclassOverriddenBeforeItsSuperclass", {{-1, {}}, {0, 3}}, {1, 0}, 1,
                  false, false, kShifted3Below, 1},
        SuperCase{"FlagOnPassesTheFrame", {{-1, {}}, {0, 3}}, {0}, 1, true, false, kIntoStrip,
                  0},
        // Not overridden itself: its super send is a fresh entry, which finds
        // nothing kept on the window's class and goes on with what its
        // overridden superclass kept.
        SuperCase{"SubclassNeverPlaced", {{-1, {}}, {0, 3}}, {0}, 1, {}, false, kShifted3Below,
                  1},
        SuperCase{"TwoOwnConstraintsAllOverridden", {{-1, {}}, {0, 3}, {1, 5}}, {0, 1, 2}, 2,
                  false, false, kShifted8Below, 1},
        SuperCase{"OwnConstraintBetweenNotOverridden", {{-1, {}}, {0, 3}, {1, 5}}, {0, 2}, 2,
                  false, false, kShifted8Below, 1},
        // The derived class keeps the shifting class's own constraint; the
        // super send from it must skip that class, or the shift applies twice.
        SuperCase{"DerivedFromAnOverriddenOwnConstraint", {{-1, {}}, {0, 3}}, {0}, 1, false,
                  true, kShifted3Below, 1}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The platform derives a class for a window it starts observing as the window
// is first placed, and moves the window back into the class it reports once
// the observation ends; the flag must hold in both, through the window's own
// constraint too, and a window whose flag is off gets the platform's
// constraint once.
TEST_F(FrameOverride, WindowObservedDuringItsFirstPlacementKeepsItsFlagAfterTheObservationEnds) {
  struct Case {
    const char* name;
    std::optional<double> shift;  // an own constraint that calls super, then shifts
    bool flag;
    simkit::Rect expected;
    int platform_runs;
  } cases[] = {
      {"FlagOn", {}, true, kIntoStrip, 0},
      {"FlagOff", {}, false, kBelowStrip, 1},
      {"OwnConstraintFlagOn", 3, true, kIntoStrip, 0},
      {"OwnConstraintFlagOff", 3, false, kShifted3Below, 1},
  };
  for (const Case& c : cases) {
    simkit::Class* cls =
        c.shift ? testing::NewShiftingClass(simkit::WindowClass(), *c.shift) : NewWindowClass();
    ASSERT_NE(cls, nullptr) << c.name;
    const void* own_before = c.shift ? OwnImp(*cls) : PlatformImp();
    simkit::Window& window = NewWindow(cls);
    simkit::Class* derived = simkit::DeriveClassForObserving(window);

    InstallFrameOverride(Ref(&window));
    ApplyIslandFlag(Ref(&window), c.flag);
    EXPECT_EQ(Kept(*derived), own_before) << c.name;
    EXPECT_EQ(Kept(*cls), own_before) << c.name;

    int before = window.platformConstraintCount;
    EXPECT_EQ(Moved(window, kIntoStrip), c.expected) << c.name << ", observed";
    EXPECT_EQ(window.platformConstraintCount - before, c.platform_runs) << c.name << ", observed";

    ASSERT_EQ(simkit::EndObserving(window), cls) << c.name;
    before = window.platformConstraintCount;
    EXPECT_EQ(Moved(window, kIntoStrip), c.expected) << c.name << ", observation ended";
    EXPECT_EQ(window.platformConstraintCount - before, c.platform_runs)
        << c.name << ", observation ended";

    // Observed again, into the class derived before.
    ASSERT_EQ(simkit::DeriveClassForObserving(window), derived) << c.name;
    EXPECT_EQ(Moved(window, kIntoStrip), c.expected) << c.name << ", observed again";
  }
}

// A class a window merely claims to be, and does not descend from, is no
// class the platform derived for an observation: it is not touched.
TEST_F(FrameOverride, ReportedClassThatIsNoAncestorIsLeftAlone) {
  simkit::Class* unrelated = NewWindowClass();
  simkit::Class* cls = NewWindowClass();
  cls->reports = unrelated;
  simkit::Window& window = NewWindow(cls);

  InstallFrameOverride(Ref(&window));

  EXPECT_EQ(Kept(*cls), PlatformImp());
  EXPECT_FALSE(Kept(*unrelated).has_value());
  EXPECT_FALSE(unrelated->methods.contains(simkit::ConstrainFrameSelector()));
}

struct FlagCase {
  const char* name;
  std::uint64_t initial;
  std::vector<bool> flags;
  // collectionBehavior after each call.
  std::vector<std::uint64_t> behaviors;
  std::optional<std::uint64_t> saved_at_end;
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

class IslandFlagTable : public FrameOverride, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(IslandFlagTable, SpaceBehaviourFollowsTheFlag) {
  const FlagCase& c = GetParam();
  simkit::Window& window = NewWindow(NewWindowClass(), c.initial);
  InstallFrameOverride(Ref(&window));
  for (size_t i = 0; i < c.flags.size(); ++i) {
    ApplyIslandFlag(Ref(&window), c.flags[i]);
    EXPECT_EQ(window.collectionBehavior, c.behaviors[i]) << "after call " << i + 1;
    // The flag counts at the constraint after every call, whatever the calls
    // before it left.
    EXPECT_EQ(Moved(window, kIntoStrip), c.flags[i] ? kIntoStrip : kBelowStrip)
        << "after call " << i + 1;
  }
  std::optional<std::uint64_t> saved;
  for (const auto& [key, value] : window.associations) {
    if (value.kind == simkit::Value::Kind::Unsigned) saved = value.number;
  }
  EXPECT_EQ(saved, c.saved_at_end);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, IslandFlagTable,
    ::testing::Values(
        FlagCase{"OnOnOffRestores", 0x104, {true, true, false}, {0x110, 0x110, 0x104}, {}},
        FlagCase{"OffOnOff", 0x104, {false, true, false}, {0x104, 0x110, 0x104}, {}},
        FlagCase{"FirstOffTouchesNothing", 0x10c, {false}, {0x10c}, {}},
        FlagCase{"OnKeepsFirstSavedBits", 0x208, {true, true}, {0x210, 0x210}, 0x8},
        FlagCase{"OnWithNoSpaceBits", 0x1, {true, false}, {0x11, 0x1}, {}},
        FlagCase{"StationaryAlready", 0x13, {true, false, false}, {0x13, 0x13, 0x13}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace perch
