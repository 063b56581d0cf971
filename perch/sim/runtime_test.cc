/*
 * Exercises the object model through its public functions: inheritance and replacement, unique
 * names, address lookup, associations and the send limit. The class table outlives each test, so
 * every test defines classes under names no other test uses; a repeated name would make
 * DefineClass answer null.
 */
#include "perch/sim/runtime.h"

#include <gtest/gtest.h>

namespace simkit {
namespace {

Rect Shift(void*, Selector, Rect r, void*) { return {r.x + 1, r.y, r.width, r.height}; }
Rect Keep(void*, Selector, Rect r, void*) { return r; }
// Sends to itself without a base case, so only the depth limit in Send ends it.
Rect Again(void* self, Selector cmd, Rect r, void* screen) {
  return Send(&Again, self, cmd, r, screen);
}

TEST(SimRuntime, LookupWalksSuperclassesAndReplacementStaysOnOneClass) {
  Selector sel = RegisterSelector("runtimeTestMove:");
  Class* base = DefineClass("RuntimeBase", nullptr);
  Class* left = DefineClass("RuntimeLeft", base);
  Class* right = DefineClass("RuntimeRight", base);
  EXPECT_EQ(LookUpMethod(left, sel), nullptr);

  ReplaceMethod(base, sel, &Shift, "types");
  ASSERT_NE(LookUpMethod(left, sel), nullptr);
  EXPECT_EQ(LookUpMethod(left, sel)->imp, &Shift);
  EXPECT_EQ(LookUpMethod(left, sel)->types, "types");

  // Null although left inherits Shift: the answer covers left's own table, not what lookup would
  // have found.
  EXPECT_EQ(ReplaceMethod(left, sel, &Keep, "types"), nullptr);
  EXPECT_EQ(LookUpMethod(left, sel)->imp, &Keep);
  EXPECT_EQ(LookUpMethod(right, sel)->imp, &Shift);
  EXPECT_EQ(LookUpMethod(base, sel)->imp, &Shift);

  // Here base has its own entry, so Shift comes back and the new types string is discarded.
  EXPECT_EQ(ReplaceMethod(base, sel, &Keep, "ignored"), &Shift);
  EXPECT_EQ(LookUpMethod(base, sel)->types, "types");
}

TEST(SimRuntime, ClassNamesAreUniqueAndSelectorsInterned) {
  EXPECT_NE(DefineClass("RuntimeOnce", nullptr), nullptr);
  EXPECT_EQ(DefineClass("RuntimeOnce", nullptr), nullptr);
  // The std::string has a buffer of its own, so equal pointers can only come from interning, not
  // from two literals sharing storage.
  EXPECT_EQ(RegisterSelector(std::string("a:b:")), RegisterSelector("a:b:"));
}

TEST(SimRuntime, UnknownAddressesAreNotObjects) {
  int local = 0;
  Class* cls = DefineClass("RuntimeFindable", nullptr);
  EXPECT_EQ(Find(&local), nullptr);
  EXPECT_EQ(Find(nullptr), nullptr);
  EXPECT_EQ(Find(static_cast<Object*>(cls)), cls);
  EXPECT_EQ(FindAs<Class>(static_cast<Object*>(cls)), cls);
}

TEST(SimRuntime, AssociationsReplaceAndRemove) {
  Object& object = *DefineClass("RuntimeAssociated", nullptr);
  // Only the address of key matters; its value is never read.
  static char key;
  EXPECT_EQ(Associated(object, &key), nullptr);
  Associate(object, &key, Value::OfBool(true));
  Associate(object, &key, Value::OfUnsigned(4));
  ASSERT_NE(Associated(object, &key), nullptr);
  EXPECT_EQ(Associated(object, &key)->kind, Value::Kind::Unsigned);
  EXPECT_EQ(Associated(object, &key)->number, 4u);
  // One entry after two calls shows that the second Associate overwrote the first, even with a
  // different kind.
  EXPECT_EQ(object.associations.size(), 1u);
  Dissociate(object, &key);
  EXPECT_EQ(Associated(object, &key), nullptr);
}

TEST(SimRuntimeDeathTest, EndlessSendStopsWithAMessage) {
  Selector sel = RegisterSelector("again:");
  // The statement runs in a child process, so the abort does not end the test run, and the text is
  // matched against what the child wrote to stderr.
  EXPECT_DEATH(Send(&Again, nullptr, sel, {}, nullptr), "again: re-entered itself");
}

}  // namespace
}  // namespace simkit
