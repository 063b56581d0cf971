/*
 * Holds the simulated objects and classes in two process-wide tables and runs method lookup and
 * dispatch over them. The table keyed by address owns each adopted object; the table keyed by name
 * holds plain pointers to classes that the first one owns. DefineClass enters a class in both,
 * lookup then climbs its superclass links, and Send makes the call while counting how deep the
 * current thread has nested.
 */
#include "perch/sim/runtime.h"

#include <cstdio>
#include <cstdlib>
#include <set>
#include <unordered_map>

namespace simkit {
namespace {

std::unordered_map<const void*, std::unique_ptr<Object>>& Objects() {
  static std::unordered_map<const void*, std::unique_ptr<Object>> objects;
  return objects;
}

std::map<std::string, Class*, std::less<>>& ClassesByName() {
  static std::map<std::string, Class*, std::less<>> classes;
  return classes;
}

// Deep enough for any honest chain of calls, shallow enough to stop well
// before the real stack runs out.
constexpr int kMaxSendDepth = 64;
// Counted per thread, so sends on one thread do not use up another's limit.
thread_local int send_depth = 0;

}  // namespace

Selector RegisterSelector(std::string_view name) {
  // Set nodes never move and no name is erased, so the returned pointer stays valid as later names
  // are added.
  static std::set<std::string, std::less<>> names;
  return names.emplace(name).first->c_str();
}

Object* Adopt(std::unique_ptr<Object> object) {
  // Read before the move, which leaves the unique_ptr empty.
  Object* raw = object.get();
  Objects().emplace(raw, std::move(object));
  return raw;
}

Object* Find(const void* address) {
  auto it = Objects().find(address);
  return it == Objects().end() ? nullptr : it->second.get();
}

void Free(Object* object) { Objects().erase(object); }

Class* DefineClass(std::string_view name, Class* superclass) {
  // An empty name is refused in the same way as one already taken.
  if (name.empty() || FindClass(name) != nullptr) return nullptr;
  auto cls = std::make_unique<Class>();
  cls->name = std::string(name);
  cls->superclass = superclass;
  Class* raw = cls.get();
  Adopt(std::move(cls));
  ClassesByName().emplace(std::string(name), raw);
  return raw;
}

Class* FindClass(std::string_view name) {
  auto it = ClassesByName().find(name);
  return it == ClassesByName().end() ? nullptr : it->second;
}

const Method* LookUpMethod(const Class* cls, Selector sel) {
  for (; cls != nullptr; cls = cls->superclass) {
    auto it = cls->methods.find(sel);
    if (it != cls->methods.end()) return &it->second;
  }
  return nullptr;
}

Imp ReplaceMethod(Class* cls, Selector sel, Imp imp, const char* types) {
  // try_emplace leaves an existing entry alone, so a second replacement changes only imp below and
  // its types argument is dropped.
  auto [it, added] = cls->methods.try_emplace(sel, Method{imp, types ? types : ""});
  if (added) return nullptr;
  Imp previous = it->second.imp;
  it->second.imp = imp;
  return previous;
}

Rect Send(Imp imp, void* self, Selector cmd, Rect proposed, void* screen) {
  // With a limit of 64, the 64th nested send still runs and the 65th aborts.
  if (send_depth >= kMaxSendDepth) {
    std::fprintf(stderr, "simkit: %s re-entered itself %d times without returning\n", cmd,
                 kMaxSendDepth);
    std::abort();
  }
  ++send_depth;
  Rect result = imp(self, cmd, proposed, screen);
  --send_depth;
  return result;
}

void Dissociate(Object& object, const void* key) {
  std::erase_if(object.associations, [&](const auto& entry) { return entry.first == key; });
}

}  // namespace simkit
