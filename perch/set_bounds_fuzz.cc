// setBounds with arbitrary arguments, outside Node. The few Node-API calls
// that set_bounds.cc makes are answered here by a stand-in that behaves as
// documented (wrong types are reported, missing arguments read as
// undefined), so the argument checks themselves run, followed by the core
// placement in the simulated window system.
//
// Each input is a short session against one window: calls with arguments of
// any type and value (NaN, infinities, huge numbers, odd buffers, unknown
// handles, off the main thread), mixed with what the platform may do in
// between (derive the window's class, move it, change its behaviour bits).
// Checked after every call: the outcome is the one the README's table names,
// a failing call changes nothing, a placed window has no NaN in its frame or
// answer, an island window keeps exactly the frame asked for, the space
// behaviour follows the flag, and no reference is left taken.
#include <fuzzer/FuzzedDataProvider.h>
#include <node_api.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "perch/placement.h"
#include "perch/set_bounds.h"
#include "perch/sim/appkit.h"
#include "perch/test_refs.h"

// ---- The stand-in for Node-API ---------------------------------------------

struct napi_value__ {
  napi_valuetype type = napi_undefined;
  double number = 0;
  bool boolean = false;
  bool isBuffer = false;
  std::vector<unsigned char> bytes;
};

struct napi_env__ {
  enum class Thrown { kNone, kTypeError, kError } thrown = Thrown::kNone;
  std::string message;
  int throws = 0;
  std::vector<std::unique_ptr<napi_value__>> created;
};

struct napi_callback_info__ {
  std::vector<napi_value__*> args;
  napi_value__* undefined = nullptr;
};

extern "C" {

napi_status napi_get_cb_info(napi_env, napi_callback_info info, size_t* argc, napi_value* argv,
                             napi_value* this_arg, void** data) {
  if (argv != nullptr) {
    for (size_t i = 0; i < *argc; ++i) argv[i] = i < info->args.size() ? info->args[i] : info->undefined;
  }
  *argc = info->args.size();
  if (this_arg != nullptr) *this_arg = info->undefined;
  if (data != nullptr) *data = nullptr;
  return napi_ok;
}

napi_status napi_is_buffer(napi_env, napi_value value, bool* result) {
  *result = value->isBuffer;
  return napi_ok;
}

napi_status napi_get_buffer_info(napi_env, napi_value value, void** data, size_t* length) {
  if (!value->isBuffer) return napi_invalid_arg;
  if (data != nullptr) *data = value->bytes.data();
  if (length != nullptr) *length = value->bytes.size();
  return napi_ok;
}

napi_status napi_get_value_double(napi_env, napi_value value, double* result) {
  if (value->type != napi_number) return napi_number_expected;
  *result = value->number;
  return napi_ok;
}

napi_status napi_get_value_bool(napi_env, napi_value value, bool* result) {
  if (value->type != napi_boolean) return napi_boolean_expected;
  *result = value->boolean;
  return napi_ok;
}

static napi_status Throw(napi_env env, napi_env__::Thrown kind, const char* msg) {
  ++env->throws;
  env->thrown = kind;
  env->message = msg;
  return napi_ok;
}

napi_status napi_throw_type_error(napi_env env, const char*, const char* msg) {
  return Throw(env, napi_env__::Thrown::kTypeError, msg);
}

napi_status napi_throw_error(napi_env env, const char*, const char* msg) {
  return Throw(env, napi_env__::Thrown::kError, msg);
}

napi_status napi_create_double(napi_env env, double value, napi_value* result) {
  auto created = std::make_unique<napi_value__>();
  created->type = napi_number;
  created->number = value;
  *result = created.get();
  env->created.push_back(std::move(created));
  return napi_ok;
}

}  // extern "C"

// ---- The session ------------------------------------------------------------

namespace {

using perch::Rect;
using perch::testing::FromSim;

constexpr std::uint64_t kSpaceBehaviorMask = 0x1c;
constexpr std::uint64_t kStationary = 0x10;
constexpr int kMaxDerived = 4;

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "set_bounds_fuzz: %s\n", what);
    std::abort();
  }
}

std::uint64_t AddressOf(simkit::Object* object) {
  return reinterpret_cast<std::uintptr_t>(object);
}

// One window in a view, one view in no window, made once: the simulation
// never frees an object, so each input resets them instead of making more.
struct World {
  World() {
    base = simkit::DefineClass("FuzzWindow", simkit::WindowClass());
    window = simkit::CreateWindow(base, {}, 0);
    view = simkit::CreateView(window);
    lone = simkit::CreateView(nullptr);
  }
  simkit::Class* base;
  simkit::Window* window;
  simkit::View* view;
  simkit::View* lone;
};

World& world() {
  static World instance;
  return instance;
}

// Forgets every override and association a previous input left behind.
void Reset(FuzzedDataProvider& in) {
  World& w = world();
  std::string name = w.base->name;
  for (simkit::Class* cls = w.base; cls != nullptr; cls = simkit::FindClass(name = "SimObserving_" + name)) {
    cls->methods.clear();
    cls->associations.clear();
  }
  w.window->isa = w.base;
  w.window->associations.clear();
  w.window->setFrameCount = 0;
  w.window->frame = {double(in.ConsumeIntegralInRange(-3000, 3000)), double(in.ConsumeIntegralInRange(-3000, 3000)),
                     double(in.ConsumeIntegralInRange(1, 3000)), double(in.ConsumeIntegralInRange(1, 3000))};
  w.window->collectionBehavior = in.ConsumeIntegral<std::uint64_t>();

  // Screens as a system reports them: finite, of a sensible size.
  std::vector<simkit::ScreenSpec> screens(in.ConsumeIntegralInRange(0, 3));
  for (simkit::ScreenSpec& s : screens) {
    s.frame = {double(in.ConsumeIntegralInRange(-6000, 6000)), double(in.ConsumeIntegralInRange(-6000, 6000)),
               double(in.ConsumeIntegralInRange(1, 6000)), double(in.ConsumeIntegralInRange(1, 6000))};
    s.strip = in.ConsumeIntegralInRange(0, 64);
  }
  // The simulation keeps screens that go away, so they are reused in place.
  if (simkit::Screens().size() != screens.size()) {
    simkit::SetScreens(screens);
  } else {
    for (std::size_t i = 0; i < screens.size(); ++i) {
      simkit::Screens()[i]->frame = screens[i].frame;
      simkit::Screens()[i]->strip = screens[i].strip;
    }
  }
}

// Everything of the window and its class that a call may change.
struct Snapshot {
  simkit::Rect frame;
  std::uint64_t behavior;
  int setFrames;
  simkit::Class* isa;
  std::vector<std::pair<const void*, std::uint64_t>> state;

  static Snapshot Take() {
    const simkit::Window& window = *world().window;
    Snapshot s{window.frame, window.collectionBehavior, window.setFrameCount, window.isa, {}};
    auto add = [&](const simkit::Object& object) {
      for (const auto& [key, value] : object.associations) {
        s.state.emplace_back(key, std::uint64_t(value.kind));
        s.state.emplace_back(value.pointer, value.number + value.boolean);
      }
    };
    add(window);
    for (const simkit::Class* cls = window.isa; cls != nullptr; cls = cls->superclass) {
      add(*cls);
      for (const auto& [sel, method] : cls->methods) s.state.emplace_back(sel, reinterpret_cast<std::uintptr_t>(method.imp));
    }
    return s;
  }
  bool operator==(const Snapshot&) const = default;
};

bool HasNaN(const simkit::Rect& r) {
  return std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.width) || std::isnan(r.height);
}

double Coordinate(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return in.ConsumeIntegralInRange(-4000, 4000);
    case 1: return in.ConsumeIntegralInRange(-4000, 4000) + 0.5;
    case 2: {  // any bit pattern: NaN, infinities, subnormals, the largest values
      std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    default: return in.ConsumeFloatingPoint<double>();
  }
}

std::unique_ptr<napi_value__> Argument(FuzzedDataProvider& in, std::optional<std::uint64_t>* handle) {
  auto value = std::make_unique<napi_value__>();
  switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0: value->type = napi_number; value->number = Coordinate(in); break;
    case 1: {  // a handle: an 8-byte Buffer holding an address
      std::uint64_t address = 0;
      switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0: address = AddressOf(world().view); break;
        case 1: address = AddressOf(world().lone); break;
        case 2: address = AddressOf(world().window); break;
        case 3: address = 0; break;
        default: address = in.ConsumeIntegral<std::uint64_t>();
      }
      value->type = napi_object;
      value->isBuffer = true;
      value->bytes.resize(sizeof address);
      std::memcpy(value->bytes.data(), &address, sizeof address);
      *handle = address;
      break;
    }
    case 2: value->type = napi_object; value->isBuffer = true; value->bytes.resize(in.ConsumeIntegralInRange(0, 16)); break;
    case 3: value->type = napi_boolean; value->boolean = in.ConsumeBool(); break;
    case 4: value->type = napi_undefined; break;
    case 5: value->type = napi_string; break;
    default: value->type = napi_object; break;
  }
  return value;
}

struct Outcome {
  napi_env__::Thrown thrown = napi_env__::Thrown::kNone;
  const char* message = nullptr;
};

// The README's table, written out: which check a call fails first.
Outcome Expected(const std::vector<std::unique_ptr<napi_value__>>& args, const std::vector<std::optional<std::uint64_t>>& handles,
                 bool onMain) {
  using T = napi_env__::Thrown;
  if ((args.size() != 5 && args.size() != 6) || !args[0]->isBuffer || args[0]->bytes.size() != 8) {
    return {T::kTypeError, "Expected a native window handle and four coordinates"};
  }
  for (std::size_t i = 1; i <= 4; ++i) {
    if (args[i]->type != napi_number || !std::isfinite(args[i]->number)) return {T::kTypeError, "Invalid window bounds"};
  }
  std::uint64_t handle = 0;
  std::memcpy(&handle, args[0]->bytes.data(), sizeof handle);
  (void)handles;
  bool live = handle == AddressOf(world().view);
  if (!live || !(args[3]->number > 0) || !(args[4]->number > 0) || !onMain) {
    return {T::kError, "Window placement requires a live window on the main thread"};
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Reset(in);
  simkit::Window& window = *world().window;
  int derived = 0;
  // What the window's space behaviour bits were before the flag went on.
  std::optional<std::uint64_t> saved;

  for (int step = 0; step < 12 && in.remaining_bytes() > 0; ++step) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:  // the platform starts observing the window
        if (derived < kMaxDerived) {
          simkit::DeriveClassForObserving(window);
          ++derived;
        }
        continue;
      case 1:  // the platform or the user moves the window
        simkit::SetFrameDisplay(window, {double(in.ConsumeIntegralInRange(-4000, 4000)),
                                         double(in.ConsumeIntegralInRange(-4000, 4000)),
                                         double(in.ConsumeIntegralInRange(1, 4000)),
                                         double(in.ConsumeIntegralInRange(1, 4000))});
        check(!HasNaN(window.frame), "a move by the platform left NaN in the frame");
        continue;
      case 2:  // other code changes the behaviour bits
        window.collectionBehavior = in.ConsumeIntegral<std::uint64_t>();
        continue;
      default:
        break;
    }

    std::vector<std::unique_ptr<napi_value__>> args;
    std::vector<std::optional<std::uint64_t>> handles;
    const std::size_t count = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::size_t>(5, 6)
                                               : in.ConsumeIntegralInRange<std::size_t>(0, 7);
    for (std::size_t i = 0; i < count; ++i) {
      std::optional<std::uint64_t> handle;
      // Mostly the right type in each place, so that the later checks are reached.
      if (in.ConsumeIntegralInRange(0, 3) != 0) {
        auto value = std::make_unique<napi_value__>();
        if (i == 0) {
          value->type = napi_object;
          value->isBuffer = true;
          std::uint64_t address = in.ConsumeIntegralInRange(0, 3) != 0 ? AddressOf(world().view) : AddressOf(world().lone);
          value->bytes.resize(8);
          std::memcpy(value->bytes.data(), &address, 8);
        } else if (i <= 4) {
          value->type = napi_number;
          value->number = Coordinate(in);
        } else {
          value->type = napi_boolean;
          value->boolean = in.ConsumeBool();
        }
        args.push_back(std::move(value));
      } else {
        args.push_back(Argument(in, &handle));
      }
      handles.push_back(handle);
    }
    const bool onMain = in.ConsumeIntegralInRange(0, 7) != 0;

    napi_value__ undefined;
    napi_callback_info__ info;
    info.undefined = &undefined;
    for (auto& arg : args) info.args.push_back(arg.get());
    napi_env__ env;

    const Snapshot before = Snapshot::Take();
    const double primaryTop = perch::PrimaryTop();
    napi_value result = nullptr;
    if (onMain) {
      result = perch::SetBounds(&env, &info);
    } else {
      std::thread([&] { result = perch::SetBounds(&env, &info); }).join();
    }

    check(window.references == 0 && world().view->references == 0 && world().lone->references == 0,
          "a call left a reference taken");
    const Outcome expected = Expected(args, handles, onMain);
    check(env.throws <= 1, "a call threw twice");
    check(env.thrown == expected.thrown, "a call failed otherwise than the arguments say");
    if (expected.thrown != napi_env__::Thrown::kNone) {
      check(env.message == expected.message, "a failure carries the wrong message");
      check(result == nullptr, "a failed call answered a value");
      check(Snapshot::Take() == before, "a failed call changed the window");
      continue;
    }

    check(result != nullptr && result->type == napi_number, "a placed window answered no number");
    check(!std::isnan(result->number), "a placed window answered NaN");
    check(!HasNaN(window.frame), "a placed window has NaN in its frame");
    check(result->number == perch::HostTopOf(FromSim(window.frame), primaryTop), "the answer is not the window's top");

    perch::Bounds bounds{args[1]->number, args[2]->number, args[3]->number, args[4]->number};
    bool island = !(args.size() == 6 && args[5]->type == napi_boolean && !args[5]->boolean);
    if (island) {
      check(FromSim(window.frame) == perch::ScreenFrameOf(bounds, primaryTop), "an island window was moved");
      if (!saved) saved = before.behavior & kSpaceBehaviorMask;
      check(window.collectionBehavior == ((before.behavior & ~kSpaceBehaviorMask) | kStationary),
            "an island window is not stationary, or lost other bits");
    } else if (saved) {
      check(window.collectionBehavior == ((before.behavior & ~kSpaceBehaviorMask) | *saved),
            "turning the flag off did not bring the behaviour back");
      saved.reset();
    } else {
      check(window.collectionBehavior == before.behavior, "the flag off changed the behaviour");
    }
  }
  return 0;
}
