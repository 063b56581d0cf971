#pragma once
// The object model of the simulated window system: objects with a class,
// classes with a superclass and a method table of their own, method lookup
// that walks the superclasses, replacement on one class, associated values
// and reference counts. It stands in for the Objective-C runtime on Linux.
//
// Every object is addressed by its address. Find() looks an address up among
// the live objects without touching it, and answers null for anything else.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace simkit {

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

// Selectors are interned names, so equal names give equal pointers.
using Selector = const char*;
// The one method shape the window system dispatches: a frame constraint.
using Imp = Rect (*)(void* self, Selector cmd, Rect proposed, void* screen);

// What an association holds: a boxed pointer, boolean or unsigned number.
struct Value {
  enum class Kind { Pointer, Bool, Unsigned };
  Kind kind = Kind::Pointer;
  const void* pointer = nullptr;
  bool boolean = false;
  std::uint64_t number = 0;

  static Value OfPointer(const void* p) { return {Kind::Pointer, p, false, 0}; }
  static Value OfBool(bool b) { return {Kind::Bool, nullptr, b, 0}; }
  static Value OfUnsigned(std::uint64_t n) { return {Kind::Unsigned, nullptr, false, n}; }
};

struct Class;

struct Object {
  virtual ~Object() = default;
  Class* isa = nullptr;
  // Strong references taken by callers and not yet given back.
  int references = 0;
  // Few per object, so a list searched in order: cheaper than a tree here.
  std::vector<std::pair<const void*, Value>> associations;
};

struct Method {
  Imp imp = nullptr;
  std::string types;
};

struct Class : Object {
  std::string name;
  Class* superclass = nullptr;
  std::map<Selector, Method> methods;
  // What -class answers for an instance, when that is not this class: a class
  // derived at run time to observe an object reports the one it replaced.
  Class* reports = nullptr;
};

Selector RegisterSelector(std::string_view name);

// Takes ownership of a new object and makes it findable by its address.
Object* Adopt(std::unique_ptr<Object> object);
Object* Find(const void* address);
// Frees an object; its address is found no more.
void Free(Object* object);
template <class T>
T* FindAs(const void* address) {
  return dynamic_cast<T*>(Find(address));
}

// Null when the name is taken.
Class* DefineClass(std::string_view name, Class* superclass);
Class* FindClass(std::string_view name);

// What the object answers to -class: its class, or the class that a class
// derived at run time stands in for. Inline: read at every setBounds call.
inline Class* ReportedClass(const Object& object) {
  return object.isa->reports != nullptr ? object.isa->reports : object.isa;
}

// The method a message to an instance of cls reaches: its own, or the nearest
// superclass's.
const Method* LookUpMethod(const Class* cls, Selector sel);
// Gives cls an implementation of its own; superclasses and sibling classes
// keep theirs. Answers the implementation that cls itself had, if any; the
// types are kept only when the method is new to cls.
Imp ReplaceMethod(Class* cls, Selector sel, Imp imp, const char* types);

// Calls an implementation as a message send does. A chain of sends that never
// returns would overflow the stack; the simulation stops it at a fixed depth
// with a message instead, so a test sees the fault rather than a crash.
Rect Send(Imp imp, void* self, Selector cmd, Rect proposed, void* screen);

// Null when the object holds nothing under the key. Inline, as the plug-in
// reads and writes associations at every call.
inline const Value* Associated(const Object& object, const void* key) {
  for (const auto& [held, value] : object.associations) {
    if (held == key) return &value;
  }
  return nullptr;
}

inline void Associate(Object& object, const void* key, const Value& value) {
  for (auto& [held, current] : object.associations) {
    if (held == key) {
      current = value;
      return;
    }
  }
  object.associations.emplace_back(key, value);
}

void Dissociate(Object& object, const void* key);

}  // namespace simkit
