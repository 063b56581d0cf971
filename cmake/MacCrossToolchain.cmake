# Cross-builds the macOS deliverables on Linux: Debian's clang 14 and LLVM's
# Mach-O linker against Apple's SDK, so the same CMake files that a Mac uses
# are compiled, linked and checked here. Used by scripts/build-macos:
#
#   cmake -S . -B build-macos-x86_64 -DCMAKE_TOOLCHAIN_FILE=cmake/MacCrossToolchain.cmake \
#         -DMACOS_SDK=/path/to/MacOSX14.2.sdk -DCMAKE_OSX_ARCHITECTURES=x86_64
#
# One architecture per build; scripts/build-macos joins them. MACOS_SDK may
# also come from the environment; the default is the shared kit beside the
# project, ../shared/macos-sdk/MacOSX14.2.sdk.
#
# Signing needs Apple's codesign and is left to a Mac; the build still
# records what it would sign each target with (cmake/MacSigning.cmake).
set(CMAKE_SYSTEM_NAME Darwin)
# Darwin 21 is macOS 12, the oldest system the helpers run on.
set(CMAKE_SYSTEM_VERSION 21.0)

if(NOT MACOS_SDK)
  set(MACOS_SDK "$ENV{MACOS_SDK}")
endif()
if(NOT MACOS_SDK)
  set(MACOS_SDK "${CMAKE_CURRENT_LIST_DIR}/../../shared/macos-sdk/MacOSX14.2.sdk")
endif()
if(NOT MACOS_SDK OR NOT IS_DIRECTORY "${MACOS_SDK}")
  message(FATAL_ERROR "MacCrossToolchain: set MACOS_SDK to a macOS SDK directory (got '${MACOS_SDK}')")
endif()
get_filename_component(MACOS_SDK "${MACOS_SDK}" REALPATH)
set(CMAKE_OSX_SYSROOT "${MACOS_SDK}" CACHE PATH "")
# The kit names its SDK by version; clang 14 cannot read it from the SDK.
if(NOT HELPERS_MACOS_SDK_VERSION)
  if(MACOS_SDK MATCHES "MacOSX([0-9]+\\.[0-9]+)\\.sdk$")
    set(HELPERS_MACOS_SDK_VERSION "${CMAKE_MATCH_1}")
  else()
    message(FATAL_ERROR "MacCrossToolchain: set HELPERS_MACOS_SDK_VERSION; it cannot be read from '${MACOS_SDK}'")
  endif()
endif()
# The compiler runtime that Apple's clang links implicitly (every @available
# check calls it); the kit keeps an x86-64 build of it beside the SDK.
if(NOT HELPERS_MACOS_COMPILER_RT)
  get_filename_component(kit "${MACOS_SDK}" DIRECTORY)
  set(HELPERS_MACOS_COMPILER_RT "${kit}/compiler-rt/libclang_rt.osx.a")
endif()
# try_compile projects read the toolchain again and need the same answers.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
  MACOS_SDK HELPERS_MACOS_SDK_VERSION HELPERS_MACOS_COMPILER_RT)

# Full paths: CMake 3.25 refuses a bare name for OBJCXX.
set(CMAKE_C_COMPILER /usr/bin/clang-14)
set(CMAKE_CXX_COMPILER /usr/bin/clang++-14)
set(CMAKE_OBJCXX_COMPILER /usr/bin/clang++-14)
set(CMAKE_AR /usr/bin/llvm-ar-14 CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/llvm-ranlib-14 CACHE FILEPATH "")
set(CMAKE_INSTALL_NAME_TOOL /usr/lib/llvm-14/bin/llvm-install-name-tool CACHE FILEPATH "")
# The deployment target comes from -mmacosx-version-min and the architecture
# from -arch (CMAKE_OSX_ARCHITECTURES), which overrides the one named here.
set(CMAKE_C_COMPILER_TARGET x86_64-apple-macos)
set(CMAKE_CXX_COMPILER_TARGET x86_64-apple-macos)
set(CMAKE_OBJCXX_COMPILER_TARGET x86_64-apple-macos)

if(NOT CMAKE_OSX_DEPLOYMENT_TARGET)
  set(CMAKE_OSX_DEPLOYMENT_TARGET 12.0)
endif()
# clang 15 and later predefine this from the deployment target and the SDK's
# availability headers read it; clang 14 does not, and without it every
# availability check and the ARC treatment of dispatch objects is silently off.
string(REGEX MATCH "^([0-9]+)(\\.([0-9]+))?" _ "${CMAKE_OSX_DEPLOYMENT_TARGET}")
set(minor "${CMAKE_MATCH_3}")
if(minor STREQUAL "")
  set(minor 0)
endif()
math(EXPR min_required "${CMAKE_MATCH_1} * 10000 + ${minor} * 100")
set(compile_flags "-stdlib=libc++ -D__ENVIRONMENT_OS_VERSION_MIN_REQUIRED__=${min_required}")
set(CMAKE_C_FLAGS_INIT "-D__ENVIRONMENT_OS_VERSION_MIN_REQUIRED__=${min_required}")
set(CMAKE_CXX_FLAGS_INIT "${compile_flags}")
set(CMAKE_OBJCXX_FLAGS_INIT "${compile_flags}")

# LLVM's ld64; clang 14 does not pass the platform version for this SDK and
# lld insists on it.
set(link_flags "-fuse-ld=lld -stdlib=libc++ -Wl,-platform_version,macos,${CMAKE_OSX_DEPLOYMENT_TARGET},${HELPERS_MACOS_SDK_VERSION}")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "${link_flags}")
endforeach()
# Last on every link line, as Apple's clang places it. clang turns
# LIBRARY_PATH, which may point at host libraries, into -L options even for
# this target, so every link runs without it.
foreach(lang C CXX OBJCXX)
  set(CMAKE_${lang}_STANDARD_LIBRARIES_INIT "${HELPERS_MACOS_COMPILER_RT}")
  set(CMAKE_${lang}_LINKER_LAUNCHER /usr/bin/env -u LIBRARY_PATH)
endforeach()

# Nothing of the Linux host is searched: libraries, frameworks and packages
# come from the SDK, and the header-only host packages the build needs come
# from a prefix that holds them alone (below).
set(CMAKE_FIND_ROOT_PATH "${MACOS_SDK}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# nlohmann-json is header-only and the same on every platform, so the host's
# copy serves; it is linked into a prefix of its own so that /usr/include,
# with the host's C library and libstdc++, never joins the target's include
# path.
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT in_try_compile)
  set(HELPERS_HOST_HEADERS "${CMAKE_BINARY_DIR}/host-headers")
  file(MAKE_DIRECTORY "${HELPERS_HOST_HEADERS}/usr/include" "${HELPERS_HOST_HEADERS}/usr/share/cmake")
  foreach(link usr/include/nlohmann usr/share/cmake/nlohmann_json)
    if(EXISTS "/${link}" AND NOT EXISTS "${HELPERS_HOST_HEADERS}/${link}")
      file(CREATE_LINK "/${link}" "${HELPERS_HOST_HEADERS}/${link}" SYMBOLIC)
    endif()
  endforeach()
  list(APPEND CMAKE_FIND_ROOT_PATH "${HELPERS_HOST_HEADERS}")
endif()
