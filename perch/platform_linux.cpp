// The platform calls answered by the simulated window system. Every
// reference that reaches it was handed out by the simulation, and is used as
// the platform uses one: directly, so a reference to a freed window or view
// faults here as it does there.
#include "perch/frame_override.h"
#include "perch/platform.h"
#include "perch/sim/appkit.h"

namespace perch::platform {
namespace {

// The opaque type and the simulation's are unrelated, so the cast goes through void*. It holds
// only if the reference carries the address of the Object base, which is what Ref stores.
simkit::Object* Sim(ObjectRef object) {
  return static_cast<simkit::Object*>(static_cast<void*>(object));
}
simkit::Window& SimWindow(ObjectRef window) { return static_cast<simkit::Window&>(*Sim(window)); }
simkit::View& SimView(ObjectRef view) { return static_cast<simkit::View&>(*Sim(view)); }
// Goes back through Object because ClassRefOf stored the address of that base. Casting straight to
// Class would be wrong wherever the base is not at offset zero, and AsObject relies on the same
// address to use a class as an object.
simkit::Class* SimClass(ClassRef cls) {
  return static_cast<simkit::Class*>(static_cast<simkit::Object*>(static_cast<void*>(cls)));
}
ObjectRef Ref(simkit::Object* object) { return static_cast<ObjectRef>(static_cast<void*>(object)); }
ClassRef ClassRefOf(simkit::Class* cls) {
  return static_cast<ClassRef>(static_cast<void*>(static_cast<simkit::Object*>(cls)));
}

Rect FromSim(const simkit::Rect& r) { return {r.x, r.y, r.width, r.height}; }
simkit::Rect ToSim(const Rect& r) { return {r.x, r.y, r.width, r.height}; }

// Gives IslandFrame the signature the simulation calls methods with, converting the rectangle on
// the way in and again on the way out.
simkit::Rect IslandFrameEntry(void* self, simkit::Selector cmd, simkit::Rect proposed,
                              void* screen) {
  return ToSim(IslandFrame(static_cast<ObjectRef>(self), reinterpret_cast<SelectorRef>(cmd),
                           FromSim(proposed), static_cast<ObjectRef>(screen)));
}

// Null passes through uncounted; any other result owes one Release.
ObjectRef Retained(simkit::Object* object) {
  if (object == nullptr) return nullptr;
  ++object->references;
  return Ref(object);
}

}  // namespace

bool VisitWindows(Visit visit, void* context) {
  for (simkit::Window* window : simkit::ApplicationWindows()) {
    if (visit(Ref(window), context)) return true;
  }
  return false;
}

// A missing content view stays null through the casts, so no test is needed.
ObjectRef ContentView(ObjectRef window) { return Ref(SimWindow(window).contentView); }

// Goes one level down only; a search of the whole tree has to call this again for each subview.
bool VisitSubviews(ObjectRef view, Visit visit, void* context) {
  for (simkit::View* subview : SimView(view).subviews) {
    if (visit(Ref(subview), context)) return true;
  }
  return false;
}

ObjectRef RetainWindowOfView(ObjectRef view) {
  // Must come before SimView, which dereferences. RetainLiveWindow passes on whatever FindLiveView
  // answers, so null can arrive here.
  if (view == nullptr) return nullptr;
  return Retained(SimView(view).window);
}

// Only the count changes here; nothing is freed when it reaches zero. Null is not accepted, which
// is why HeldWindow tests its window first.
void Release(ObjectRef object) { --Sim(object)->references; }

void WithAutoreleasePool(void (*body)(void* context), void* context) {
  simkit::PushAutoreleasePool();
  // The pool stays open until body has returned, so objects autoreleased during the call last
  // through all of it.
  body(context);
  simkit::PopAutoreleasePool();
}

bool IsMainThread() { return simkit::IsMainThread(); }

std::optional<Rect> PrimaryScreenFrame() {
  const std::vector<simkit::Screen*>& screens = simkit::Screens();
  // Calling front on an empty list is undefined, and no screen has to stay distinct from a screen
  // with an empty frame.
  if (screens.empty()) return std::nullopt;
  return FromSim(screens.front()->frame);
}

Rect Frame(ObjectRef window) { return FromSim(SimWindow(window).frame); }

void SetFrame(ObjectRef window, Rect frame) {
  // The window's constraint may alter the frame on this path, so a caller that needs the final
  // position reads Frame again, as MoveWindow does.
  simkit::SetFrameDisplay(SimWindow(window), ToSim(frame));
}

std::uint64_t CollectionBehavior(ObjectRef window) { return SimWindow(window).collectionBehavior; }

void SetCollectionBehavior(ObjectRef window, std::uint64_t behavior) {
  SimWindow(window).collectionBehavior = behavior;
}

ClassRef ClassOf(ObjectRef object) { return ClassRefOf(Sim(object)->isa); }

ClassRef ReportedClassOf(ObjectRef object) {
  return ClassRefOf(simkit::ReportedClass(*Sim(object)));
}

ClassRef Superclass(ClassRef cls) {
  simkit::Class* superclass = SimClass(cls)->superclass;
  // Null marks the root class, which ends a walk up the chain.
  return superclass == nullptr ? nullptr : ClassRefOf(superclass);
}

SelectorRef ConstrainFrameSelector() {
  return reinterpret_cast<SelectorRef>(simkit::ConstrainFrameSelector());
}

MethodRef InstanceMethod(ClassRef cls, SelectorRef sel) {
  const simkit::Method* method =
      simkit::LookUpMethod(SimClass(cls), reinterpret_cast<simkit::Selector>(sel));
  // A failed lookup stays null, and callers must test for it because the two readers below
  // dereference the method. The const is dropped only to fit the opaque type; those readers do not
  // write through it.
  return reinterpret_cast<MethodRef>(const_cast<simkit::Method*>(method));
}

ImpRef MethodImplementation(MethodRef method) {
  return reinterpret_cast<ImpRef>(reinterpret_cast<simkit::Method*>(method)->imp);
}

const char* MethodTypeEncoding(MethodRef method) {
  // Points into the method's own string, so it is valid only while that entry stays unchanged.
  return reinterpret_cast<simkit::Method*>(method)->types.c_str();
}

void ReplaceMethod(ClassRef cls, SelectorRef sel, ImpRef imp, const char* types) {
  simkit::ReplaceMethod(SimClass(cls), reinterpret_cast<simkit::Selector>(sel),
                        reinterpret_cast<simkit::Imp>(imp), types);
}

ImpRef IslandFrameImp() { return reinterpret_cast<ImpRef>(&IslandFrameEntry); }

Rect CallConstraint(ImpRef imp, ObjectRef window, SelectorRef sel, Rect proposed,
                    ObjectRef screen) {
  // ImpRef merely carries the address; the implementation has to be cast back to its real
  // signature before it is called.
  return FromSim(simkit::Send(reinterpret_cast<simkit::Imp>(imp), window,
                              reinterpret_cast<simkit::Selector>(sel), ToSim(proposed), screen));
}

bool HasAssociated(ObjectRef object, const void* key) {
  // Tests for presence, not content: a stored zero still counts as associated.
  return simkit::Associated(*Sim(object), key) != nullptr;
}

ImpRef AssociatedImp(ObjectRef object, const void* key) {
  const simkit::Value* value = simkit::Associated(*Sim(object), key);
  return value ? reinterpret_cast<ImpRef>(const_cast<void*>(value->pointer)) : nullptr;
}

void AssociateImp(ObjectRef object, const void* key, ImpRef imp) {
  simkit::Associate(*Sim(object), key,
                    simkit::Value::OfPointer(reinterpret_cast<const void*>(imp)));
}

std::optional<std::uint64_t> AssociatedUnsigned(ObjectRef object, const void* key) {
  const simkit::Value* value = simkit::Associated(*Sim(object), key);
  // Keeps a missing value apart from a stored 0, which is a legitimate number to save. The kind is
  // not checked, so the key must be one written by AssociateUnsigned.
  if (!value) return std::nullopt;
  return value->number;
}

void AssociateUnsigned(ObjectRef object, const void* key, std::uint64_t value) {
  simkit::Associate(*Sim(object), key, simkit::Value::OfUnsigned(value));
}

void RemoveAssociated(ObjectRef object, const void* key) { simkit::Dissociate(*Sim(object), key); }

}  // namespace perch::platform
