// The module's entry points. Only these two symbols leave the shared object;
// Node-API itself is resolved against the host process at load time.
#include <node_api.h>

#include "perch/set_bounds.h"

namespace perch {
namespace {

napi_value Init(napi_env env, napi_value exports) {
  napi_value fn = nullptr;
  napi_create_function(env, "setBounds", NAPI_AUTO_LENGTH, SetBounds, nullptr, &fn);
  napi_set_named_property(env, exports, "setBounds", fn);
  return exports;
}

}  // namespace
}  // namespace perch

extern "C" {

NAPI_MODULE_EXPORT int32_t node_api_module_get_api_version_v1(void) { return NAPI_VERSION; }

NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  return perch::Init(env, exports);
}
}
