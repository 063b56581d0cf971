/*
 * Lets code inspect a class, swap a method's implementation and attach values to existing objects.
 * A replacement usually reads the current implementation and type encoding from a Method, then
 * installs a new function under the same selector.
 */
#pragma once
#include <objc/objc.h>
#include <stdint.h>

typedef struct objc_method *Method;

typedef uintptr_t objc_AssociationPolicy;
enum : objc_AssociationPolicy {
  OBJC_ASSOCIATION_ASSIGN = 0,
  OBJC_ASSOCIATION_RETAIN_NONATOMIC = 1,
  OBJC_ASSOCIATION_COPY_NONATOMIC = 3,
  /* The atomic policies are octal: 01401 is 0x301, the nonatomic retain value 1 plus 0x300. */
  OBJC_ASSOCIATION_RETAIN = 01401,
  OBJC_ASSOCIATION_COPY = 01403,
};

extern "C" {
Class _Nullable object_getClass(id _Nullable obj);
Method _Nullable class_getInstanceMethod(Class _Nullable cls, SEL _Nonnull name);
IMP _Nonnull method_getImplementation(Method _Nonnull m);
const char *_Nullable method_getTypeEncoding(Method _Nonnull m);
/* Returns null when the class merely inherited the method, so fetch the old implementation
   beforehand if it must still be called. */
IMP _Nullable class_replaceMethod(Class _Nullable cls, SEL _Nonnull name, IMP _Nonnull imp,
                                  const char *_Nullable types);
Class _Nullable class_getSuperclass(Class _Nullable cls);
const char *_Nonnull class_getName(Class _Nullable cls);
/* Keys match by address, not content, so setter and getter must share one pointer. */
id _Nullable objc_getAssociatedObject(id _Nonnull object, const void *_Nonnull key);
void objc_setAssociatedObject(id _Nonnull object, const void *_Nonnull key, id _Nullable value,
                              objc_AssociationPolicy policy);
}
