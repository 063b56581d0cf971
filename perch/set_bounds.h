#pragma once
#include <node_api.h>

namespace perch {

// The native body of the script function setBounds(handle, x, y, width,
// height[, island]).
napi_value SetBounds(napi_env env, napi_callback_info info);

}  // namespace perch
