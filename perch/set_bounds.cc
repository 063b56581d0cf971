#include "perch/set_bounds.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "perch/frame_override.h"
#include "perch/placement.h"
#include "perch/platform.h"

namespace perch {
namespace {

constexpr char kBadHandle[] = "Expected a native window handle and four coordinates";
constexpr char kBadBounds[] = "Invalid window bounds";
constexpr char kNoLiveWindow[] = "Window placement requires a live window on the main thread";

// A Buffer of exactly the size of an address; its bytes, in native order,
// are the address of one of the host's views.
bool ReadHandle(napi_env env, napi_value value, std::uint64_t* address) {
  bool is_buffer = false;
  if (napi_is_buffer(env, value, &is_buffer) != napi_ok || !is_buffer) return false;
  void* data = nullptr;
  size_t length = 0;
  if (napi_get_buffer_info(env, value, &data, &length) != napi_ok) return false;
  if (length != sizeof *address) return false;
  std::memcpy(address, data, sizeof *address);
  return true;
}

bool ReadCoordinate(napi_env env, napi_value value, double* out) {
  return napi_get_value_double(env, value, out) == napi_ok && std::isfinite(*out);
}

// A call whose arguments have passed their checks.
struct Placement {
  napi_env env;
  std::uint64_t view_address;
  Bounds bounds;
  // The sixth argument, or null when five were passed.
  napi_value island;
  napi_value result = nullptr;
};

// The platform's part of a call: from the window test to the answer.
void Place(void* context) {
  Placement& call = *static_cast<Placement*>(context);
  napi_env env = call.env;
  HeldWindow held(call.view_address);
  if (!CanPlace(held, call.bounds)) {
    napi_throw_error(env, nullptr, kNoLiveWindow);
    return;
  }

  // Finite bounds can still overflow once converted; such a frame is refused
  // as non-finite bounds are. The screens are read only now, on the main
  // thread, so this check comes after the live-window one.
  const double primary_top = PrimaryTop();
  const std::optional<Rect> target = TargetFrame(call.bounds, primary_top);
  if (!target) {
    napi_throw_type_error(env, nullptr, kBadBounds);
    return;
  }

  InstallFrameOverride(held.window());

  bool island = true;
  // Anything but a boolean leaves the flag on.
  if (call.island != nullptr) napi_get_value_bool(env, call.island, &island);
  ApplyIslandFlag(held.window(), island);

  napi_create_double(env, MoveWindow(held.window(), *target, primary_top), &call.result);
}

}  // namespace

napi_value SetBounds(napi_env env, napi_callback_info info) {
  size_t argc = 6;
  napi_value argv[6];
  napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);

  std::uint64_t view_address = 0;
  if ((argc != 5 && argc != 6) || !ReadHandle(env, argv[0], &view_address)) {
    napi_throw_type_error(env, nullptr, kBadHandle);
    return nullptr;
  }

  Bounds bounds;
  // Stops at the first bad coordinate; the ones after it are never read.
  for (auto [index, field] : {std::pair{1, &bounds.x}, std::pair{2, &bounds.y},
                              std::pair{3, &bounds.width}, std::pair{4, &bounds.height}}) {
    if (!ReadCoordinate(env, argv[index], field)) {
      napi_throw_type_error(env, nullptr, kBadBounds);
      return nullptr;
    }
  }

  Placement call{env, view_address, bounds, argc == 6 ? argv[5] : nullptr};
  platform::WithAutoreleasePool(&Place, &call);
  return call.result;
}

}  // namespace perch
