// noop(): a Node-API function that reads nothing and returns nothing, so the
// benchmark can take the cost of crossing into native code out of its figure.
#include <node_api.h>

namespace {

napi_value Noop(napi_env, napi_callback_info) { return nullptr; }

}  // namespace

NAPI_MODULE_INIT() {
  napi_value fn;
  napi_create_function(env, "noop", NAPI_AUTO_LENGTH, Noop, nullptr, &fn);
  napi_set_named_property(env, exports, "noop", fn);
  return exports;
}
