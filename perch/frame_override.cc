#include "perch/frame_override.h"

namespace perch {
namespace {

// Association keys: only their addresses matter.
char originalConstraint;
// Held exactly while the window's island flag is on: the space bits it had
// before, given back when the flag goes off. Its presence is the flag, so a
// call reads one association rather than writing one and reading another.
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

// The kept implementations being called, innermost first. A kept
// implementation written by the host may send to super, and when a class
// above it is overridden too that send comes back into IslandFrame for the
// same window; starting over at the window's class would call the same
// implementation again without end. Such a call carries on above the class
// whose kept implementation is running, as super means. The record lasts only
// as long as the call and belongs to the thread the platform constrains on,
// so it is a thread-local chain of stack frames rather than state on the
// window or its class.
struct KeptCall {
  ObjectRef window;
  ClassRef cls;
  ImpRef imp;
  const KeptCall* outer;
};
thread_local const KeptCall* innermost = nullptr;

// Pushes a call on entry and pops it on every way out, an exception included.
class RunningKept {
 public:
  RunningKept(ObjectRef window, ClassRef cls, ImpRef imp) : call_{window, cls, imp, innermost} {
    innermost = &call_;
  }
  ~RunningKept() { innermost = call_.outer; }
  RunningKept(const RunningKept&) = delete;
  RunningKept& operator=(const RunningKept&) = delete;

 private:
  KeptCall call_;
};

struct Kept {
  ClassRef cls = nullptr;
  ImpRef imp = nullptr;
};

// What a fresh constraint call for a window reaches: the kept implementation
// of its class, or, for a class that holds none because it was derived from
// an overridden class after the override went in (as the platform does when
// it starts observing a placed window), that of its nearest overridden
// ancestor, as installation would keep for it.
Kept KeptFor(ClassRef cls) {
  for (ClassRef each = cls; each != nullptr; each = platform::Superclass(each)) {
    if (platform::HasAssociated(AsObject(each), &originalConstraint)) {
      return {each, platform::AssociatedImp(AsObject(each), &originalConstraint)};
    }
  }
  return {};
}

// What a super send from the running kept implementation reaches: the nearest
// overridden class above it. Classes that kept the running implementation
// itself (one derived from an overridden class keeps its ancestor's) lie at or
// below the class that defines it, so they are passed over, or that
// implementation would run twice.
Kept KeptAbove(const KeptCall& running) {
  for (ClassRef ancestor = platform::Superclass(running.cls); ancestor != nullptr;
       ancestor = platform::Superclass(ancestor)) {
    if (!platform::HasAssociated(AsObject(ancestor), &originalConstraint)) continue;
    ImpRef imp = platform::AssociatedImp(AsObject(ancestor), &originalConstraint);
    if (imp != running.imp) return {ancestor, imp};
  }
  return {};
}

// Replaces the constraint of one class with IslandFrame, once.
void InstallOn(ClassRef cls) {
  if (platform::HasAssociated(AsObject(cls), &originalConstraint)) return;

  SelectorRef sel = platform::ConstrainFrameSelector();
  MethodRef method = platform::InstanceMethod(cls, sel);
  // Kept before the replacement, so the class never runs without it.
  platform::AssociateImp(AsObject(cls), &originalConstraint,
                         ConstraintToKeep(cls, platform::MethodImplementation(method)));
  platform::ReplaceMethod(cls, sel, platform::IslandFrameImp(),
                          platform::MethodTypeEncoding(method));
}

bool IsAncestor(ClassRef ancestor, ClassRef cls) {
  for (ClassRef each = platform::Superclass(cls); each != nullptr;
       each = platform::Superclass(each)) {
    if (each == ancestor) return true;
  }
  return false;
}

// Gives the window these space bits and keeps its others. Sent only when they
// change, as the frame is: a host places the same window again and again with
// the same flag.
void SetSpaceBits(ObjectRef window, std::uint64_t behavior, std::uint64_t bits) {
  const std::uint64_t wanted = (behavior & ~kSpaceBehaviorMask) | bits;
  if (wanted != behavior) platform::SetCollectionBehavior(window, wanted);
}

}  // namespace

void InstallFrameOverride(ObjectRef window) {
  ClassRef cls = platform::ClassOf(window);
  InstallOn(cls);
  // A window observed while it is placed sits in a class the platform derived
  // for the observation, and goes back to the class it reports once the
  // observation ends; without an override there too, its flag would stop
  // counting at the next constraint. The derived class was installed first,
  // so it kept the reported class's own constraint, which installing on the
  // reported class now keeps as well. A class that is no ancestor is only a
  // claim the object makes about itself and is left alone.
  ClassRef reported = platform::ReportedClassOf(window);
  if (reported != cls && IsAncestor(reported, cls)) InstallOn(reported);
}

void ApplyIslandFlag(ObjectRef window, bool island) {
  if (island) {
    const std::uint64_t behavior = platform::CollectionBehavior(window);
    // Turning it on needs only to know whether bits are saved already: the
    // first ones are kept.
    if (!platform::HasAssociated(window, &originalSpaceBehavior)) {
      platform::AssociateUnsigned(window, &originalSpaceBehavior, behavior & kSpaceBehaviorMask);
    }
    SetSpaceBits(window, behavior, kStationary);
  } else if (std::optional<std::uint64_t> saved =
                 platform::AssociatedUnsigned(window, &originalSpaceBehavior)) {
    SetSpaceBits(window, platform::CollectionBehavior(window), *saved);
    platform::RemoveAssociated(window, &originalSpaceBehavior);
  }
}

Rect IslandFrame(ObjectRef window, SelectorRef cmd, Rect proposed, ObjectRef screen) {
  if (platform::HasAssociated(window, &originalSpaceBehavior)) return proposed;
  Kept kept;
  if (innermost != nullptr && innermost->window == window) {
    kept = KeptAbove(*innermost);
  } else {
    kept = KeptFor(platform::ClassOf(window));
  }
  if (kept.imp == nullptr) return proposed;
  RunningKept running(window, kept.cls, kept.imp);
  return platform::CallConstraint(kept.imp, window, cmd, proposed, screen);
}

}  // namespace perch
