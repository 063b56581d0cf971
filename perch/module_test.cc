// Loads the built module outside Node to call its version entry point; the
// Node-API functions it refers to are bound lazily and never reached here.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(PerchModule, DeclaresNodeApiVersion8) {
  void* module = dlopen(PERCH_MODULE_PATH, RTLD_LAZY | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  using VersionFn = int32_t (*)();
  auto version = reinterpret_cast<VersionFn>(dlsym(module, "node_api_module_get_api_version_v1"));
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version(), 8);
  EXPECT_NE(dlsym(module, "napi_register_module_v1"), nullptr);
  EXPECT_EQ(dlsym(module, "Init"), nullptr);
  dlclose(module);
}

}  // namespace
