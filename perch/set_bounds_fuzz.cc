// setBounds with arbitrary arguments, outside Node. The few Node-API calls
// that set_bounds.cc makes are answered here by a stand-in that behaves as
// documented (wrong types are reported, missing arguments read as
// undefined), so the argument checks themselves run, followed by the core
// placement in the simulated window system.
//
// Each input is a short session against one window: calls with arguments of
// any type and value (NaN, infinities, huge numbers, odd buffers, unknown
// handles, handles of closed windows, off the main thread), mixed with what
// the platform and the host may do in between (derive the window's class, end
// that observation, move it, change its behaviour bits, close it and open
// another in its place). Checked after every call: the outcome is the one the
// README's table names, a failing call changes nothing, a placed window has
// no NaN in its frame or answer, an island window keeps exactly the frame
// asked for, the space behaviour follows the flag, and no reference is left
// taken. Checked after every move by the platform: an island window keeps the
// frame, any other ends where the platform and its class put it.
#include <fuzzer/FuzzedDataProvider.h>
#include <node_api.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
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
    for (size_t i = 0; i < *argc; ++i)
      argv[i] = i < info->args.size() ? info->args[i] : info->undefined;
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

std::uint64_t AddressOf(simkit::Object* object) { return reinterpret_cast<std::uintptr_t>(object); }

// Window classes as a host may have them: one plain, and a chain in which
// two classes of the host's own send to super and then shift the frame.
// One window of each, with a view inside its content view, and one view in no
// window, made once and reset by each input. A window the host closes is
// replaced by a new one of the same class.
struct World {
  World() {
    simkit::Class* plain = simkit::DefineClass("FuzzPlain", simkit::WindowClass());
    simkit::Class* shift1 = simkit::DefineShiftingClass("FuzzShift1", simkit::WindowClass(), 3);
    simkit::Class* mid = simkit::DefineClass("FuzzMid", shift1);
    simkit::Class* shift2 = simkit::DefineShiftingClass("FuzzShift2", mid, 5);
    shifts = {{shift1, 3}, {shift2, 5}};
    for (simkit::Class* cls : {plain, shift1, mid, shift2}) {
      check(cls != nullptr, "cannot define the window classes");
      classes.push_back({cls, cls->methods});
      windows.push_back(nullptr);
      views.push_back(nullptr);
      Open(windows.size() - 1);
    }
    lone = simkit::CreateView(nullptr);
  }

  void Open(std::size_t slot) {
    windows[slot] = simkit::CreateWindow(classes[slot].cls, {}, 0);
    views[slot] = simkit::CreateView(windows[slot]);
  }

  // The host closes the window and opens another; the old handles stay
  // stale, as the simulation never reuses a freed view's address.
  void Reopen(std::size_t slot) {
    stale.push_back(AddressOf(windows[slot]->contentView));
    stale.push_back(AddressOf(views[slot]));
    simkit::CloseWindow(*windows[slot]);
    Open(slot);
  }

  struct Original {
    simkit::Class* cls;
    std::map<simkit::Selector, simkit::Method> methods;
  };
  std::vector<Original> classes;
  std::vector<std::pair<simkit::Class*, double>> shifts;
  std::vector<simkit::Window*> windows;
  // Per window, a view inside its content view.
  std::vector<simkit::View*> views;
  simkit::View* lone;
  // Handles of the windows closed in this input, so that an input replays
  // alone as it did in a run.
  std::vector<std::uint64_t> stale;
};

World& world() {
  static World instance;
  return instance;
}

// Every class the windows may be in: the host's and those derived from them.
std::vector<simkit::Class*> AllClasses() {
  std::vector<simkit::Class*> all;
  for (const World::Original& original : world().classes) {
    std::string name = original.cls->name;
    for (simkit::Class* cls = original.cls; cls != nullptr;
         cls = simkit::FindClass(name.insert(0, "SimObserving_"))) {
      all.push_back(cls);
    }
  }
  return all;
}

// Any frame of a sensible size, and any behaviour bits.
void Unsettle(simkit::Window& window, FuzzedDataProvider& in) {
  window.frame = {double(in.ConsumeIntegralInRange(-3000, 3000)),
                  double(in.ConsumeIntegralInRange(-3000, 3000)),
                  double(in.ConsumeIntegralInRange(1, 3000)),
                  double(in.ConsumeIntegralInRange(1, 3000))};
  window.collectionBehavior = in.ConsumeIntegral<std::uint64_t>();
}

// Forgets every override and association a previous input left behind.
void Reset(FuzzedDataProvider& in) {
  World& w = world();
  w.stale.clear();
  for (simkit::Class* cls : AllClasses()) {
    cls->methods.clear();
    cls->associations.clear();
  }
  for (std::size_t i = 0; i < w.windows.size(); ++i) {
    w.classes[i].cls->methods = w.classes[i].methods;
    simkit::Window& window = *w.windows[i];
    window.isa = w.classes[i].cls;
    window.associations.clear();
    window.setFrameCount = 0;
    Unsettle(window, in);
  }

  // Screens as a system reports them: finite, of a sensible size.
  std::vector<simkit::ScreenLayout> screens(in.ConsumeIntegralInRange(0, 3));
  for (simkit::ScreenLayout& s : screens) {
    s.frame = {double(in.ConsumeIntegralInRange(-6000, 6000)),
               double(in.ConsumeIntegralInRange(-6000, 6000)),
               double(in.ConsumeIntegralInRange(1, 6000)),
               double(in.ConsumeIntegralInRange(1, 6000))};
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

// Everything of the windows and their classes that a call may change.
struct Snapshot {
  std::vector<std::uint64_t> state;

  static Snapshot Take() {
    Snapshot s;
    auto add = [&](auto... values) {
      (s.state.push_back(static_cast<std::uint64_t>(values)), ...);
    };
    auto addRect = [&](const simkit::Rect& r) {
      for (double d : {r.x, r.y, r.width, r.height}) {
        std::uint64_t bits;
        std::memcpy(&bits, &d, sizeof bits);
        add(bits);
      }
    };
    auto addObject = [&](const simkit::Object& object) {
      add(object.references);
      for (const auto& [key, value] : object.associations) {
        add(reinterpret_cast<std::uintptr_t>(key), int(value.kind),
            reinterpret_cast<std::uintptr_t>(value.pointer), value.boolean, value.number);
      }
    };
    for (simkit::Window* window : world().windows) {
      addRect(window->frame);
      add(window->collectionBehavior, window->setFrameCount,
          reinterpret_cast<std::uintptr_t>(window->isa));
      addObject(*window);
    }
    for (simkit::Class* cls : AllClasses()) {
      addObject(*cls);
      for (const auto& [sel, method] : cls->methods) {
        add(reinterpret_cast<std::uintptr_t>(sel), reinterpret_cast<std::uintptr_t>(method.imp));
      }
    }
    return s;
  }
  bool operator==(const Snapshot&) const = default;
};

bool HasNaN(const simkit::Rect& r) {
  return std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.width) || std::isnan(r.height);
}

// Where a window with the flag off must end up: what the platform's
// constraint and the host's own classes make of the frame, exactly as if
// the module had never touched the class.
simkit::Rect Unflagged(const simkit::Window& window, simkit::Rect frame) {
  auto overlap = [](const simkit::Rect& a, const simkit::Rect& b) {
    double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
  };
  const simkit::Screen* screen = simkit::Screens().empty() ? nullptr : simkit::Screens().front();
  double best = 0;
  for (const simkit::Screen* candidate : simkit::Screens()) {
    if (double area = overlap(frame, candidate->frame); area > best) {
      best = area;
      screen = candidate;
    }
  }
  if (screen != nullptr) {
    double usableTop = screen->frame.y + screen->frame.height - screen->strip;
    if (frame.y + frame.height > usableTop) frame.y = usableTop - frame.height;
  }
  std::vector<double> shifts;
  for (const simkit::Class* cls = window.isa; cls != nullptr; cls = cls->superclass) {
    for (const auto& [shifting, shift] : world().shifts) {
      if (cls == shifting) shifts.push_back(shift);
    }
  }
  // The class nearest the root adds its shift first.
  for (auto it = shifts.rbegin(); it != shifts.rend(); ++it) frame.x += *it;
  return frame;
}

double Coordinate(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
      return in.ConsumeIntegralInRange(-4000, 4000);
    case 1:
      return in.ConsumeIntegralInRange(-4000, 4000) + 0.5;
    case 2: {  // any bit pattern: NaN, infinities, subnormals, the largest values
      std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
      double value;
      std::memcpy(&value, &bits, sizeof value);
      return value;
    }
    default:
      return in.ConsumeFloatingPoint<double>();
  }
}

std::uint64_t Handle(FuzzedDataProvider& in) {
  const World& w = world();
  const auto slot = [&] { return in.ConsumeIntegralInRange<std::size_t>(0, w.windows.size() - 1); };
  switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0:
      return AddressOf(w.lone);
    case 1:
      return AddressOf(w.windows[slot()]);
    case 2:
      return 0;
    case 3:
      return in.ConsumeIntegral<std::uint64_t>();
    case 4:
      if (w.stale.empty()) return 0;
      return w.stale[in.ConsumeIntegralInRange<std::size_t>(0, w.stale.size() - 1)];
    case 5:
      return AddressOf(w.windows[slot()]->contentView);
    default:
      return AddressOf(w.views[slot()]);
  }
}

std::unique_ptr<napi_value__> BufferOf(std::uint64_t address) {
  auto value = std::make_unique<napi_value__>();
  value->type = napi_object;
  value->isBuffer = true;
  value->bytes.resize(sizeof address);
  std::memcpy(value->bytes.data(), &address, sizeof address);
  return value;
}

// Mostly the right type in each place, so that the later checks are reached.
std::unique_ptr<napi_value__> Argument(FuzzedDataProvider& in, std::size_t index) {
  auto value = std::make_unique<napi_value__>();
  int kind = in.ConsumeIntegralInRange(0, 3) != 0 ? (index == 0   ? 1
                                                     : index <= 4 ? 0
                                                                  : 3)
                                                  : in.ConsumeIntegralInRange(0, 6);
  switch (kind) {
    case 0:
      value->type = napi_number;
      value->number = Coordinate(in);
      break;
    case 1:
      return BufferOf(Handle(in));
    case 2:
      value->type = napi_object;
      value->isBuffer = true;
      value->bytes.resize(in.ConsumeIntegralInRange(0, 16));
      break;
    case 3:
      value->type = napi_boolean;
      value->boolean = in.ConsumeBool();
      break;
    case 4:
      value->type = napi_undefined;
      break;
    case 5:
      value->type = napi_string;
      break;
    default:
      value->type = napi_object;
      break;
  }
  return value;
}

struct Outcome {
  napi_env__::Thrown thrown = napi_env__::Thrown::kNone;
  const char* message = nullptr;
  simkit::Window* window = nullptr;
};

// The README's table, written out: which check a call fails first.
Outcome Expected(const std::vector<std::unique_ptr<napi_value__>>& args, bool onMain) {
  using T = napi_env__::Thrown;
  if ((args.size() != 5 && args.size() != 6) || !args[0]->isBuffer || args[0]->bytes.size() != 8) {
    return {T::kTypeError, "Expected a native window handle and four coordinates"};
  }
  for (std::size_t i = 1; i <= 4; ++i) {
    if (args[i]->type != napi_number || !std::isfinite(args[i]->number))
      return {T::kTypeError, "Invalid window bounds"};
  }
  std::uint64_t handle = 0;
  std::memcpy(&handle, args[0]->bytes.data(), sizeof handle);
  // The handle names one of the open windows' content views or the view
  // inside one; nothing else has a window.
  simkit::Window* window = nullptr;
  for (std::size_t i = 0; i < world().windows.size(); ++i) {
    if (handle == AddressOf(world().windows[i]->contentView) ||
        handle == AddressOf(world().views[i])) {
      window = world().windows[i];
    }
  }
  if (window == nullptr || !(args[3]->number > 0) || !(args[4]->number > 0) || !onMain) {
    return {T::kError, "Window placement requires a live window on the main thread"};
  }
  // Finite bounds whose screen frame overflows are refused as bad bounds.
  const double top = simkit::Screens().empty() ? 0
                                               : simkit::Screens().front()->frame.y +
                                                     simkit::Screens().front()->frame.height;
  const double x = args[1]->number, width = args[3]->number, height = args[4]->number;
  const double y = top - args[2]->number - height;
  if (!std::isfinite(y) || !std::isfinite(x + width) || !std::isfinite(y + height)) {
    return {T::kTypeError, "Invalid window bounds"};
  }
  return {T::kNone, nullptr, window};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Reset(in);
  World& w = world();
  int derived = 0;
  // Per window: what its space behaviour bits were before its flag went on.
  std::map<simkit::Window*, std::uint64_t> saved;
  // Per window: the flag of its latest successful call.
  std::map<simkit::Window*, bool> flagged;

  for (int step = 0; step < 16 && in.remaining_bytes() > 0; ++step) {
    const std::size_t slot = in.ConsumeIntegralInRange<std::size_t>(0, w.windows.size() - 1);
    simkit::Window& some = *w.windows[slot];
    switch (in.ConsumeIntegralInRange(0, 9)) {
      case 0:  // the platform starts observing a window
        if (derived < kMaxDerived) {
          simkit::DeriveClassForObserving(some);
          ++derived;
        }
        continue;
      case 1: {  // the platform or the user moves a window
        const simkit::Rect asked{double(in.ConsumeIntegralInRange(-4000, 4000)),
                                 double(in.ConsumeIntegralInRange(-4000, 4000)),
                                 double(in.ConsumeIntegralInRange(1, 4000)),
                                 double(in.ConsumeIntegralInRange(1, 4000))};
        simkit::SetFrameDisplay(some, asked);
        check(!HasNaN(some.frame), "a move by the platform left NaN in the frame");
        // In whatever class observation has put it since it was placed.
        auto flag = flagged.find(&some);
        if (flag != flagged.end() && flag->second) {
          check(some.frame == asked, "an island window was moved by the platform");
        } else {
          check(some.frame == Unflagged(some, asked),
                "a move by the platform put a window elsewhere than its class would");
        }
        continue;
      }
      case 2:  // other code changes a window's behaviour bits
        some.collectionBehavior = in.ConsumeIntegral<std::uint64_t>();
        continue;
      case 3:  // the observation of a window ends
        simkit::EndObserving(some);
        continue;
      case 4: {  // the host closes a window and opens another in its place
        w.Reopen(slot);
        Unsettle(*w.windows[slot], in);
        continue;
      }
      default:
        break;
    }

    std::vector<std::unique_ptr<napi_value__>> args;
    const std::size_t count = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::size_t>(5, 6)
                                               : in.ConsumeIntegralInRange<std::size_t>(0, 7);
    for (std::size_t i = 0; i < count; ++i) args.push_back(Argument(in, i));
    const bool onMain = in.ConsumeIntegralInRange(0, 7) != 0;

    napi_value__ undefined;
    napi_callback_info__ info;
    info.undefined = &undefined;
    for (auto& arg : args) info.args.push_back(arg.get());
    napi_env__ env;

    const Snapshot before = Snapshot::Take();
    const Outcome expected = Expected(args, onMain);
    simkit::Window* window = expected.window;
    const simkit::Rect frameBefore = window ? window->frame : simkit::Rect{};
    const std::uint64_t behaviorBefore = window ? window->collectionBehavior : 0;
    const int setFramesBefore = window ? window->setFrameCount : 0;
    const double primaryTop = perch::PrimaryTop();
    napi_value result = nullptr;
    if (onMain) {
      result = perch::SetBounds(&env, &info);
    } else {
      std::thread([&] { result = perch::SetBounds(&env, &info); }).join();
    }

    for (std::size_t i = 0; i < w.windows.size(); ++i) {
      check(w.views[i]->references == 0 && w.windows[i]->contentView->references == 0,
            "a call left a view retained");
      check(w.windows[i]->references == 0, "a call left a window retained");
    }
    check(env.throws <= 1, "a call threw twice");
    check(env.thrown == expected.thrown, "a call failed otherwise than the arguments say");
    if (expected.thrown != napi_env__::Thrown::kNone) {
      check(env.message == expected.message, "a failure carries the wrong message");
      check(result == nullptr, "a failed call answered a value");
      check(Snapshot::Take() == before, "a failed call changed a window or a class");
      continue;
    }

    check(result != nullptr && result->type == napi_number, "a placed window answered no number");
    check(!std::isnan(result->number), "a placed window answered NaN");
    check(!HasNaN(window->frame), "a placed window has NaN in its frame");
    check(result->number == perch::HostTopOf(FromSim(window->frame), primaryTop),
          "the answer is not the window's top");

    const perch::Bounds bounds{args[1]->number, args[2]->number, args[3]->number, args[4]->number};
    const Rect target = perch::ScreenFrameOf(bounds, primaryTop);
    const simkit::Rect simTarget{target.x, target.y, target.width, target.height};
    const bool island = !(args.size() == 6 && args[5]->type == napi_boolean && !args[5]->boolean);
    if (window->setFrameCount == setFramesBefore) {
      check(FromSim(frameBefore) == target && window->frame == frameBefore,
            "a window was moved without setFrame");
    } else if (island) {
      check(FromSim(window->frame) == target, "an island window was moved");
    } else {
      check(window->frame == Unflagged(*window, simTarget),
            "a window with the flag off is not where its class puts it");
    }

    flagged[window] = island;
    auto it = saved.find(window);
    if (island) {
      if (it == saved.end()) saved[window] = behaviorBefore & kSpaceBehaviorMask;
      check(window->collectionBehavior == ((behaviorBefore & ~kSpaceBehaviorMask) | kStationary),
            "an island window is not stationary, or lost other bits");
    } else if (it != saved.end()) {
      check(window->collectionBehavior == ((behaviorBefore & ~kSpaceBehaviorMask) | it->second),
            "turning the flag off did not bring the behaviour back");
      saved.erase(it);
    } else {
      check(window->collectionBehavior == behaviorBefore, "the flag off changed the behaviour");
    }
  }
  return 0;
}
