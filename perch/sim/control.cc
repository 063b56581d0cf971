// A test-only Node-API module that drives the simulated window system from
// scripts: it makes screens, classes, windows and views, moves and closes
// windows as the platform and the host would, derives classes at run time,
// and reports what the plug-in left behind. It shares the simulation with perch.node through the
// simkit library, so both see the same objects. It is never shipped.
#include <node_api.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "perch/sim/appkit.h"

namespace {

using simkit::Rect;

// Raised as a script exception; control functions then return null.
bool Fail(napi_env env, const char* message) {
  napi_throw_error(env, nullptr, message);
  return false;
}

bool GetArgs(napi_env env, napi_callback_info info, size_t wanted, napi_value* argv) {
  size_t argc = wanted;
  napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  for (size_t i = argc; i < wanted; ++i) napi_get_undefined(env, &argv[i]);
  return true;
}

bool GetNumber(napi_env env, napi_value object, const char* name, double* out, double fallback) {
  napi_value value;
  napi_valuetype type;
  *out = fallback;
  if (napi_get_named_property(env, object, name, &value) != napi_ok) return false;
  napi_typeof(env, value, &type);
  if (type == napi_undefined) return true;
  return napi_get_value_double(env, value, out) == napi_ok || Fail(env, "expected a number");
}

bool GetRect(napi_env env, napi_value object, Rect* rect) {
  return GetNumber(env, object, "x", &rect->x, 0) && GetNumber(env, object, "y", &rect->y, 0) &&
         GetNumber(env, object, "width", &rect->width, 0) &&
         GetNumber(env, object, "height", &rect->height, 0);
}

bool GetString(napi_env env, napi_value value, std::string* out) {
  char buffer[256];
  size_t length = 0;
  if (napi_get_value_string_utf8(env, value, buffer, sizeof buffer, &length) != napi_ok) {
    return Fail(env, "expected a string");
  }
  out->assign(buffer, length);
  return true;
}

bool IsNullish(napi_env env, napi_value value) {
  napi_valuetype type;
  napi_typeof(env, value, &type);
  return type == napi_undefined || type == napi_null;
}

// Handles are 8-byte Buffers holding an object's address in native order,
// the shape a host passes to setBounds.
napi_value MakeHandle(napi_env env, const simkit::Object* object) {
  auto address = reinterpret_cast<std::uintptr_t>(object);
  napi_value buffer;
  napi_create_buffer_copy(env, sizeof address, &address, nullptr, &buffer);
  return buffer;
}

// The live object a handle names, looked up without touching the address:
// a script may hold the handle of a window it has closed.
template <class T>
T* FindObject(napi_env env, napi_value value) {
  bool is_buffer = false;
  void* data = nullptr;
  size_t length = 0;
  std::uintptr_t address = 0;
  if (napi_is_buffer(env, value, &is_buffer) == napi_ok && is_buffer &&
      napi_get_buffer_info(env, value, &data, &length) == napi_ok && length == sizeof address) {
    std::memcpy(&address, data, sizeof address);
  }
  return simkit::FindAs<T>(reinterpret_cast<const void*>(address));
}

template <class T>
T* GetObject(napi_env env, napi_value value) {
  T* object = FindObject<T>(env, value);
  if (object == nullptr) Fail(env, "no such simulated object");
  return object;
}

simkit::Class* GetClass(napi_env env, napi_value value) {
  std::string name;
  if (!GetString(env, value, &name)) return nullptr;
  simkit::Class* cls = simkit::FindClass(name);
  if (cls == nullptr) Fail(env, "no such class");
  return cls;
}

napi_value Number(napi_env env, double value) {
  napi_value result;
  napi_create_double(env, value, &result);
  return result;
}

napi_value String(napi_env env, const std::string& value) {
  napi_value result;
  napi_create_string_utf8(env, value.c_str(), value.size(), &result);
  return result;
}

napi_value Null(napi_env env) {
  napi_value result;
  napi_get_null(env, &result);
  return result;
}

void Set(napi_env env, napi_value object, const char* name, napi_value value) {
  napi_set_named_property(env, object, name, value);
}

napi_value RectValue(napi_env env, const Rect& rect) {
  napi_value object;
  napi_create_object(env, &object);
  Set(env, object, "x", Number(env, rect.x));
  Set(env, object, "y", Number(env, rect.y));
  Set(env, object, "width", Number(env, rect.width));
  Set(env, object, "height", Number(env, rect.height));
  return object;
}

const void* PlatformImp() { return reinterpret_cast<const void*>(&simkit::PlatformConstrainFrame); }

// How an implementation relates to a class: the platform's constraint, the
// one a message to the class reaches now (keeping that would re-enter it), or
// something else.
std::string DescribeImp(const void* imp, const simkit::Class& cls) {
  if (imp == nullptr) return "null";
  if (imp == PlatformImp()) return "platform";
  const simkit::Method* current = simkit::LookUpMethod(&cls, simkit::ConstrainFrameSelector());
  if (current != nullptr && imp == reinterpret_cast<const void*>(current->imp)) return "current";
  return "other";
}

napi_value AssociationsValue(napi_env env, const simkit::Object& object) {
  napi_value list;
  napi_create_array(env, &list);
  uint32_t index = 0;
  for (const auto& [key, value] : object.associations) {
    napi_value entry;
    napi_create_object(env, &entry);
    switch (value.kind) {
      case simkit::Value::Kind::Pointer:
        Set(env, entry, "kind", String(env, "pointer"));
        break;
      case simkit::Value::Kind::Bool: {
        napi_value flag;
        napi_get_boolean(env, value.boolean, &flag);
        Set(env, entry, "kind", String(env, "bool"));
        Set(env, entry, "value", flag);
        break;
      }
      case simkit::Value::Kind::Unsigned:
        Set(env, entry, "kind", String(env, "unsigned"));
        Set(env, entry, "value", Number(env, static_cast<double>(value.number)));
        break;
    }
    napi_set_element(env, list, index++, entry);
  }
  return list;
}

// setScreens([{x, y, width, height, strip}]): the first is the primary one.
napi_value SetScreens(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  GetArgs(env, info, 1, argv);
  uint32_t count = 0;
  if (napi_get_array_length(env, argv[0], &count) != napi_ok) {
    Fail(env, "expected an array of screens");
    return nullptr;
  }
  std::vector<simkit::ScreenLayout> layouts(count);
  for (uint32_t i = 0; i < count; ++i) {
    napi_value item;
    napi_get_element(env, argv[0], i, &item);
    if (!GetRect(env, item, &layouts[i].frame) ||
        !GetNumber(env, item, "strip", &layouts[i].strip, 0)) {
      return nullptr;
    }
  }
  simkit::SetScreens(layouts);
  return nullptr;
}

// defineClass(name, superclassName = "NSWindow", shift): with a shift, the
// class has a constraint of its own that sends to super and then moves the
// frame that many points right.
napi_value DefineClass(napi_env env, napi_callback_info info) {
  napi_value argv[3];
  GetArgs(env, info, 3, argv);
  std::string name;
  if (!GetString(env, argv[0], &name)) return nullptr;
  simkit::Class* superclass =
      IsNullish(env, argv[1]) ? simkit::WindowClass() : GetClass(env, argv[1]);
  if (superclass == nullptr) return nullptr;
  if (IsNullish(env, argv[2])) {
    if (simkit::DefineClass(name, superclass) == nullptr) Fail(env, "class name taken");
    return nullptr;
  }
  double shift = 0;
  if (napi_get_value_double(env, argv[2], &shift) != napi_ok) {
    Fail(env, "expected a shift");
    return nullptr;
  }
  if (simkit::DefineShiftingClass(name, superclass, shift) == nullptr) {
    Fail(env, "cannot define a shifting class");
  }
  return nullptr;
}

// createWindow(className, {x, y, width, height}, collectionBehavior = 0)
napi_value CreateWindow(napi_env env, napi_callback_info info) {
  napi_value argv[3];
  GetArgs(env, info, 3, argv);
  simkit::Class* cls = GetClass(env, argv[0]);
  Rect frame;
  double behavior = 0;
  if (cls == nullptr || !GetRect(env, argv[1], &frame)) return nullptr;
  if (!IsNullish(env, argv[2]) && napi_get_value_double(env, argv[2], &behavior) != napi_ok) {
    Fail(env, "expected a collection behaviour");
    return nullptr;
  }
  simkit::Window* window = simkit::CreateWindow(cls, frame, static_cast<std::uint64_t>(behavior));
  if (window == nullptr) {
    Fail(env, "not a window class");
    return nullptr;
  }
  return MakeHandle(env, window);
}

// createView(windowHandle | viewHandle | null): a new view inside that
// window's content view, or inside that view, or in no window.
napi_value CreateView(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  GetArgs(env, info, 1, argv);
  if (IsNullish(env, argv[0])) return MakeHandle(env, simkit::CreateView(nullptr));
  if (auto* window = FindObject<simkit::Window>(env, argv[0])) {
    return MakeHandle(env, simkit::CreateView(window));
  }
  auto* superview = GetObject<simkit::View>(env, argv[0]);
  return superview == nullptr ? nullptr : MakeHandle(env, simkit::CreateSubview(superview));
}

// contentView(windowHandle): the window's content view, the handle a host
// passes for it.
napi_value ContentView(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  GetArgs(env, info, 1, argv);
  simkit::Window* window = GetObject<simkit::Window>(env, argv[0]);
  return window == nullptr ? nullptr : MakeHandle(env, window->contentView);
}

// closeWindow(windowHandle): the host closes the window; it and its views are
// freed, and their handles go stale.
napi_value CloseWindow(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  GetArgs(env, info, 1, argv);
  if (simkit::Window* window = GetObject<simkit::Window>(env, argv[0])) {
    simkit::CloseWindow(*window);
  }
  return nullptr;
}

// isLive(handle): whether the handle names an object that has not been freed.
napi_value IsLive(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  GetArgs(env, info, 1, argv);
  napi_value result;
  napi_get_boolean(env, FindObject<simkit::Object>(env, argv[0]) != nullptr, &result);
  return result;
}

// autoreleasedUnpooled(): how many things the window system handed out
// autoreleased on this thread with no pool in place to drain them.
napi_value AutoreleasedUnpooled(napi_env env, napi_callback_info) {
  return Number(env, static_cast<double>(simkit::AutoreleasedUnpooled()));
}

// windowState(handle): frame, behaviour, class and the class it reports
// (-class), setFrame:display: count, how often the platform's constraint ran
// for it, references still held, and the values associated with the window.
napi_value WindowState(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  GetArgs(env, info, 1, argv);
  simkit::Window* window = GetObject<simkit::Window>(env, argv[0]);
  if (window == nullptr) return nullptr;
  napi_value state;
  napi_create_object(env, &state);
  Set(env, state, "className", String(env, window->isa->name));
  Set(env, state, "reportedClassName", String(env, simkit::ReportedClass(*window)->name));
  Set(env, state, "frame", RectValue(env, window->frame));
  Set(env, state, "collectionBehavior",
      Number(env, static_cast<double>(window->collectionBehavior)));
  Set(env, state, "setFrameCount", Number(env, window->setFrameCount));
  Set(env, state, "platformConstraintCount", Number(env, window->platformConstraintCount));
  Set(env, state, "references", Number(env, window->references));
  Set(env, state, "associations", AssociationsValue(env, *window));
  return state;
}

// references(handle): strong references taken and not given back.
napi_value References(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  GetArgs(env, info, 1, argv);
  simkit::Object* object = GetObject<simkit::Object>(env, argv[0]);
  return object == nullptr ? nullptr : Number(env, object->references);
}

// classState(name): the class's own constraint and its types, what a message
// to it reaches, and what it keeps under a pointer association.
napi_value ClassState(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  GetArgs(env, info, 1, argv);
  simkit::Class* cls = GetClass(env, argv[0]);
  if (cls == nullptr) return nullptr;
  napi_value state;
  napi_create_object(env, &state);
  Set(env, state, "superclass", cls->superclass ? String(env, cls->superclass->name) : Null(env));

  auto own = cls->methods.find(simkit::ConstrainFrameSelector());
  bool has_own = own != cls->methods.end();
  Set(env, state, "ownConstraint",
      has_own ? String(env,
                       own->second.imp == &simkit::PlatformConstrainFrame ? "platform" : "replaced")
              : Null(env));
  Set(env, state, "ownTypes", has_own ? String(env, own->second.types) : Null(env));

  napi_value kept = Null(env);
  for (const auto& [key, value] : cls->associations) {
    if (value.kind == simkit::Value::Kind::Pointer)
      kept = String(env, DescribeImp(value.pointer, *cls));
  }
  Set(env, state, "kept", kept);
  Set(env, state, "associationCount", Number(env, static_cast<double>(cls->associations.size())));
  return state;
}

// setFrame(windowHandle, {x, y, width, height}): moves the window as the
// platform does, through its class's constraint; answers the new frame.
napi_value SetFrame(napi_env env, napi_callback_info info) {
  napi_value argv[2];
  GetArgs(env, info, 2, argv);
  simkit::Window* window = GetObject<simkit::Window>(env, argv[0]);
  Rect frame;
  if (window == nullptr || !GetRect(env, argv[1], &frame)) return nullptr;
  simkit::SetFrameDisplay(*window, frame);
  return RectValue(env, window->frame);
}

// observe(windowHandle): the platform derives a class for the window at run
// time; answers the derived class's name.
napi_value Observe(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  GetArgs(env, info, 1, argv);
  simkit::Window* window = GetObject<simkit::Window>(env, argv[0]);
  if (window == nullptr) return nullptr;
  return String(env, simkit::DeriveClassForObserving(*window)->name);
}

// endObserving(windowHandle): the observation ends and the window goes back
// into the class it had before it was observed; answers that class's name,
// or null when the window was not observed.
napi_value EndObserving(napi_env env, napi_callback_info info) {
  napi_value argv[1];
  GetArgs(env, info, 1, argv);
  simkit::Window* window = GetObject<simkit::Window>(env, argv[0]);
  if (window == nullptr) return nullptr;
  simkit::Class* restored = simkit::EndObserving(*window);
  return restored == nullptr ? Null(env) : String(env, restored->name);
}

napi_value ConstrainFrameTypes(napi_env env, napi_callback_info) {
  return String(env, simkit::ConstrainFrameTypes());
}

}  // namespace

NAPI_MODULE_INIT() {
  // The base window class exists before any script asks for it.
  simkit::WindowClass();
  const std::pair<const char*, napi_callback> functions[] = {
      {"setScreens", SetScreens},
      {"defineClass", DefineClass},
      {"createWindow", CreateWindow},
      {"createView", CreateView},
      {"contentView", ContentView},
      {"closeWindow", CloseWindow},
      {"isLive", IsLive},
      {"autoreleasedUnpooled", AutoreleasedUnpooled},
      {"windowState", WindowState},
      {"references", References},
      {"classState", ClassState},
      {"setFrame", SetFrame},
      {"observe", Observe},
      {"endObserving", EndObserving},
      {"constrainFrameTypes", ConstrainFrameTypes},
  };
  for (const auto& [name, callback] : functions) {
    napi_value fn;
    napi_create_function(env, name, NAPI_AUTO_LENGTH, callback, nullptr, &fn);
    napi_set_named_property(env, exports, name, fn);
  }
  return exports;
}
