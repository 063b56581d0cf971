#pragma once
// Turns simulated objects into the references the core works with, the way
// platform_linux.cpp hands them out.
#include <string>

#include "perch/platform.h"
#include "perch/sim/appkit.h"

namespace perch::testing {

inline ObjectRef Ref(simkit::Object* object) {
  return static_cast<ObjectRef>(static_cast<void*>(object));
}

inline Rect FromSim(const simkit::Rect& r) { return {r.x, r.y, r.width, r.height}; }

// A new window class of its own for each test, as the runtime never forgets one.
inline std::string NewClassName() {
  static int serial = 0;
  return "TestWindow" + std::to_string(++serial);
}

inline simkit::Class* NewWindowClass(simkit::Class* superclass = simkit::WindowClass()) {
  return simkit::DefineClass(NewClassName(), superclass);
}

// A class whose own constraint sends to super and then moves the frame right.
inline simkit::Class* NewShiftingClass(simkit::Class* superclass, double shift) {
  return simkit::DefineShiftingClass(NewClassName(), superclass, shift);
}

inline const void* PlatformImp() {
  return reinterpret_cast<const void*>(&simkit::PlatformConstrainFrame);
}

// The implementation a class keeps under its one pointer association, if any.
inline std::optional<const void*> Kept(const simkit::Class& cls) {
  for (const auto& [key, value] : cls.associations) {
    if (value.kind == simkit::Value::Kind::Pointer) return value.pointer;
  }
  return std::nullopt;
}

}  // namespace perch::testing
