// The baselines against which one setBounds call is measured:
//   noop(): reads nothing and returns nothing, the cost of crossing into
//     native code;
//   readArguments(): reads setBounds' arguments as setBounds does (the count,
//     an 8-byte Buffer, four finite numbers, the optional flag) and answers
//     a number, the floor that any setBounds pays before it does any work.
#include <node_api.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

napi_value Noop(napi_env, napi_callback_info) { return nullptr; }

napi_value ReadArguments(napi_env env, napi_callback_info info) {
  size_t argc = 6;
  napi_value argv[6];
  napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  bool is_buffer = false;
  void* data = nullptr;
  size_t length = 0;
  std::uint64_t address = 0;
  if ((argc != 5 && argc != 6) || napi_is_buffer(env, argv[0], &is_buffer) != napi_ok ||
      !is_buffer || napi_get_buffer_info(env, argv[0], &data, &length) != napi_ok ||
      length != sizeof address) {
    napi_throw_type_error(env, nullptr, "bad handle");
    return nullptr;
  }
  std::memcpy(&address, data, sizeof address);
  double sum = 0;
  for (size_t i = 1; i <= 4; ++i) {
    double value = 0;
    if (napi_get_value_double(env, argv[i], &value) != napi_ok || !std::isfinite(value)) {
      napi_throw_type_error(env, nullptr, "bad bounds");
      return nullptr;
    }
    sum += value;
  }
  bool island = true;
  if (argc == 6) napi_get_value_bool(env, argv[5], &island);
  // Depends on every value read, so none of the reads can be left out.
  napi_value result = nullptr;
  napi_create_double(env, sum + static_cast<double>(address & 1) + (island ? 1 : 0), &result);
  return result;
}

}  // namespace

NAPI_MODULE_INIT() {
  const std::pair<const char*, napi_callback> functions[] = {
      {"noop", Noop},
      {"readArguments", ReadArguments},
  };
  for (const auto& [name, callback] : functions) {
    napi_value fn;
    napi_create_function(env, name, NAPI_AUTO_LENGTH, callback, nullptr, &fn);
    napi_set_named_property(env, exports, name, fn);
  }
  return exports;
}
