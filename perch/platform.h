#pragma once
// What the placement and the frame constraint override need from the
// platform, written once against these calls. platform_mac.mm answers them
// with AppKit and the Objective-C runtime; platform_linux.cpp with the
// simulated window system in sim/.
//
// References are opaque: the core never looks inside them and only passes
// back what the platform gave it. A reference's value is the object's
// address, which is what a native handle holds for a view.
#include <cstdint>
#include <optional>

namespace perch {

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

using ObjectRef = struct OpaqueObject*;
using ClassRef = struct OpaqueClass*;
using MethodRef = struct OpaqueMethod*;
using SelectorRef = const struct OpaqueSelector*;
using ImpRef = void (*)();

// A class is an object too: associations can be made on it.
inline ObjectRef AsObject(ClassRef cls) { return reinterpret_cast<ObjectRef>(cls); }

namespace platform {

// Called with each object of a list until it answers true, which ends the
// listing.
using Visit = bool (*)(ObjectRef object, void* context);

// Visits the application's current windows, unretained; answers whether a
// visit ended the listing. Main thread only.
bool VisitWindows(Visit visit, void* context);
// The window's content view, unretained; null when it has none.
ObjectRef ContentView(ObjectRef window);
// Visits the view's direct subviews, unretained; answers whether a visit
// ended the listing.
bool VisitSubviews(ObjectRef view, Visit visit, void* context);

// The view's window, with a strong reference taken; null when the view is
// null or in no window.
ObjectRef RetainWindowOfView(ObjectRef view);
void Release(ObjectRef object);

// Runs body inside an autorelease pool that is drained when it returns. A
// plain Node host runs no run loop that drains one, so what the platform
// autoreleases during a call would otherwise stay for the life of the
// process.
void WithAutoreleasePool(void (*body)(void* context), void* context);

bool IsMainThread();
// The frame of the first screen, in screen coordinates; none without screens.
std::optional<Rect> PrimaryScreenFrame();

Rect Frame(ObjectRef window);
// setFrame:display: with display on.
void SetFrame(ObjectRef window, Rect frame);
std::uint64_t CollectionBehavior(ObjectRef window);
void SetCollectionBehavior(ObjectRef window, std::uint64_t behavior);

// The Objective-C runtime operations.
// The class the runtime dispatches on (object_getClass).
ClassRef ClassOf(ObjectRef object);
// The class the object answers to -class. Observation moves an object into a
// class derived at run time while it keeps reporting the class it had.
ClassRef ReportedClassOf(ObjectRef object);
ClassRef Superclass(ClassRef cls);
SelectorRef ConstrainFrameSelector();
// Lookup that includes inherited methods.
MethodRef InstanceMethod(ClassRef cls, SelectorRef sel);
ImpRef MethodImplementation(MethodRef method);
const char* MethodTypeEncoding(MethodRef method);
// Replaces or adds the method on this class alone.
void ReplaceMethod(ClassRef cls, SelectorRef sel, ImpRef imp, const char* types);
// IslandFrame in the shape of a constrainFrameRect:toScreen: implementation.
ImpRef IslandFrameImp();
// Calls a constrainFrameRect:toScreen: implementation.
Rect CallConstraint(ImpRef imp, ObjectRef window, SelectorRef sel, Rect proposed, ObjectRef screen);

// Associations, all with the retaining nonatomic policy. A missing value reads
// as null and none.
bool HasAssociated(ObjectRef object, const void* key);
ImpRef AssociatedImp(ObjectRef object, const void* key);
void AssociateImp(ObjectRef object, const void* key, ImpRef imp);
std::optional<std::uint64_t> AssociatedUnsigned(ObjectRef object, const void* key);
void AssociateUnsigned(ObjectRef object, const void* key, std::uint64_t value);
void RemoveAssociated(ObjectRef object, const void* key);

}  // namespace platform
}  // namespace perch
