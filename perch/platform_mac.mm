// The platform calls answered by AppKit and the Objective-C runtime. Compiled
// with ARC: references handed to the core are bridged out retained and
// bridged back in to be released.
#import <AppKit/AppKit.h>
#include <objc/runtime.h>

#include "perch/frame_override.h"
#include "perch/platform.h"

namespace perch::platform {
namespace {

id Obj(ObjectRef object) { return (__bridge id)(static_cast<void*>(object)); }
NSWindow* Win(ObjectRef window) { return (__bridge NSWindow*)static_cast<void*>(window); }
NSView* View(ObjectRef view) { return (__bridge NSView*)static_cast<void*>(view); }
// Unretained: the object stays alive through whoever handed it out.
ObjectRef Ref(id object) { return static_cast<ObjectRef>((__bridge void*)object); }
::Class Cls(ClassRef cls) { return (__bridge ::Class)(static_cast<void*>(cls)); }
ClassRef ClassRefOf(::Class cls) { return static_cast<ClassRef>((__bridge void*)cls); }
SEL Sel(SelectorRef sel) { return reinterpret_cast<SEL>(const_cast<OpaqueSelector*>(sel)); }

Rect FromCG(CGRect r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }
CGRect ToCG(Rect r) { return CGRect{{r.x, r.y}, {r.width, r.height}}; }

using ConstrainFrameFn = CGRect (*)(id, SEL, CGRect, NSScreen*);

// IslandFrame as the runtime calls it: the signature and type encoding of
// constrainFrameRect:toScreen:.
CGRect IslandFrameEntry(id self, SEL cmd, CGRect proposed, NSScreen* screen) {
  return ToCG(IslandFrame(static_cast<ObjectRef>((__bridge void*)self),
                          reinterpret_cast<SelectorRef>(cmd), FromCG(proposed),
                          static_cast<ObjectRef>((__bridge void*)screen)));
}

}  // namespace

bool VisitWindows(Visit visit, void* context) {
  // NSApp, not sharedApplication: a host that never made an application has
  // no windows, and asking must not make one.
  for (NSWindow* window in NSApp.windows) {
    if (visit(Ref(window), context)) return true;
  }
  return false;
}

ObjectRef ContentView(ObjectRef window) { return Ref(Win(window).contentView); }

bool VisitSubviews(ObjectRef view, Visit visit, void* context) {
  for (NSView* subview in View(view).subviews) {
    if (visit(Ref(subview), context)) return true;
  }
  return false;
}

ObjectRef RetainWindowOfView(ObjectRef view) {
  NSWindow* window = View(view).window;
  return static_cast<ObjectRef>((__bridge_retained void*)window);
}

void Release(ObjectRef object) {
  id released = (__bridge_transfer id)(static_cast<void*>(object));
  (void)released;
}

void WithAutoreleasePool(void (*body)(void* context), void* context) {
  @autoreleasepool {
    body(context);
  }
}

bool IsMainThread() { return NSThread.isMainThread; }

std::optional<Rect> PrimaryScreenFrame() {
  NSArray<NSScreen*>* screens = NSScreen.screens;
  if (screens.count == 0) return std::nullopt;
  return FromCG(screens[0].frame);
}

Rect Frame(ObjectRef window) { return FromCG(Win(window).frame); }

void SetFrame(ObjectRef window, Rect frame) { [Win(window) setFrame:ToCG(frame) display:YES]; }

std::uint64_t CollectionBehavior(ObjectRef window) { return Win(window).collectionBehavior; }

void SetCollectionBehavior(ObjectRef window, std::uint64_t behavior) {
  Win(window).collectionBehavior = behavior;
}

ClassRef ClassOf(ObjectRef object) { return ClassRefOf(object_getClass(Obj(object))); }

ClassRef ReportedClassOf(ObjectRef object) { return ClassRefOf([Obj(object) class]); }

ClassRef Superclass(ClassRef cls) { return ClassRefOf(class_getSuperclass(Cls(cls))); }

SelectorRef ConstrainFrameSelector() {
  return reinterpret_cast<SelectorRef>(@selector(constrainFrameRect:toScreen:));
}

MethodRef InstanceMethod(ClassRef cls, SelectorRef sel) {
  return reinterpret_cast<MethodRef>(class_getInstanceMethod(Cls(cls), Sel(sel)));
}

ImpRef MethodImplementation(MethodRef method) {
  return reinterpret_cast<ImpRef>(method_getImplementation(reinterpret_cast<Method>(method)));
}

const char* MethodTypeEncoding(MethodRef method) {
  return method_getTypeEncoding(reinterpret_cast<Method>(method));
}

void ReplaceMethod(ClassRef cls, SelectorRef sel, ImpRef imp, const char* types) {
  class_replaceMethod(Cls(cls), Sel(sel), reinterpret_cast<IMP>(imp), types);
}

ImpRef IslandFrameImp() { return reinterpret_cast<ImpRef>(&IslandFrameEntry); }

Rect CallConstraint(ImpRef imp, ObjectRef window, SelectorRef sel, Rect proposed,
                    ObjectRef screen) {
  auto constrain = reinterpret_cast<ConstrainFrameFn>(imp);
  return FromCG(constrain(Obj(window), Sel(sel), ToCG(proposed),
                          (__bridge NSScreen*)static_cast<void*>(screen)));
}

bool HasAssociated(ObjectRef object, const void* key) {
  return objc_getAssociatedObject(Obj(object), key) != nil;
}

ImpRef AssociatedImp(ObjectRef object, const void* key) {
  NSValue* value = objc_getAssociatedObject(Obj(object), key);
  return reinterpret_cast<ImpRef>(value.pointerValue);
}

void AssociateImp(ObjectRef object, const void* key, ImpRef imp) {
  objc_setAssociatedObject(Obj(object), key,
                           [NSValue valueWithPointer:reinterpret_cast<const void*>(imp)],
                           OBJC_ASSOCIATION_RETAIN_NONATOMIC);
}

std::optional<std::uint64_t> AssociatedUnsigned(ObjectRef object, const void* key) {
  NSNumber* value = objc_getAssociatedObject(Obj(object), key);
  if (value == nil) return std::nullopt;
  return value.unsignedIntegerValue;
}

void AssociateUnsigned(ObjectRef object, const void* key, std::uint64_t value) {
  objc_setAssociatedObject(Obj(object), key, [NSNumber numberWithUnsignedInteger:value],
                           OBJC_ASSOCIATION_RETAIN_NONATOMIC);
}

void RemoveAssociated(ObjectRef object, const void* key) {
  objc_setAssociatedObject(Obj(object), key, nil, OBJC_ASSOCIATION_RETAIN_NONATOMIC);
}

}  // namespace perch::platform
