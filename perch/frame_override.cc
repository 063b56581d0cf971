#include "perch/frame_override.h"

namespace perch {
namespace {

// Association keys: only their addresses matter.
char originalConstraint;
char islandFlag;
char originalSpaceBehavior;

// Managed, transient and stationary: how a window takes part in Spaces.
constexpr std::uint64_t kSpaceBehaviorMask = 0x1c;
constexpr std::uint64_t kStationary = 0x10;

// The implementation to keep for a class whose constraint resolves to `found`.
// A class derived from an overridden class (as the platform does at run time
// when it observes a window) inherits IslandFrame itself; keeping that would
// make IslandFrame call itself without end for a window whose flag is off.
// Such a class keeps what its nearest overridden ancestor kept instead, which
// is the constraint that applied before IslandFrame was inherited.
ImpRef ConstraintToKeep(ClassRef cls, ImpRef found) {
  if (found != platform::IslandFrameImp()) return found;
  for (ClassRef ancestor = platform::Superclass(cls); ancestor != nullptr;
       ancestor = platform::Superclass(ancestor)) {
    if (platform::HasAssociated(AsObject(ancestor), &originalConstraint)) {
      return platform::AssociatedImp(AsObject(ancestor), &originalConstraint);
    }
  }
  return nullptr;
}

}  // namespace

void InstallFrameOverride(ObjectRef window) {
  ClassRef cls = platform::ClassOf(window);
  if (platform::HasAssociated(AsObject(cls), &originalConstraint)) return;

  SelectorRef sel = platform::ConstrainFrameSelector();
  MethodRef method = platform::InstanceMethod(cls, sel);
  // Kept before the replacement, so the class never runs without it.
  platform::AssociateImp(AsObject(cls), &originalConstraint,
                         ConstraintToKeep(cls, platform::MethodImplementation(method)));
  platform::ReplaceMethod(cls, sel, platform::IslandFrameImp(),
                          platform::MethodTypeEncoding(method));
}

void ApplyIslandFlag(ObjectRef window, bool island) {
  platform::AssociateBool(window, &islandFlag, island);
  std::optional<std::uint64_t> saved =
      platform::AssociatedUnsigned(window, &originalSpaceBehavior);

  if (island) {
    if (!saved) {
      platform::AssociateUnsigned(window, &originalSpaceBehavior,
                                  platform::CollectionBehavior(window) & kSpaceBehaviorMask);
    }
    platform::SetCollectionBehavior(
        window, (platform::CollectionBehavior(window) & ~kSpaceBehaviorMask) | kStationary);
  } else if (saved) {
    platform::SetCollectionBehavior(
        window, (platform::CollectionBehavior(window) & ~kSpaceBehaviorMask) | *saved);
    platform::RemoveAssociated(window, &originalSpaceBehavior);
  }
}

Rect IslandFrame(ObjectRef window, SelectorRef cmd, Rect proposed, ObjectRef screen) {
  if (platform::AssociatedBool(window, &islandFlag)) return proposed;
  ClassRef cls = platform::ClassOf(window);
  ImpRef kept = platform::AssociatedImp(AsObject(cls), &originalConstraint);
  if (kept == nullptr) return proposed;
  return platform::CallConstraint(kept, window, cmd, proposed, screen);
}

}  // namespace perch
