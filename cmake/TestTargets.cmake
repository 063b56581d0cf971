# What the tree's test targets (every target named *_tests) share, applied
# once every part has defined its own.

# helpers_test_targets(<var>): the names of every *_tests target of the tree.
function(helpers_test_targets var)
  set(found)
  set(directories ${PROJECT_SOURCE_DIR})
  while(directories)
    list(POP_FRONT directories directory)
    get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${children})
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    list(FILTER targets INCLUDE REGEX "_tests$")
    list(APPEND found ${targets})
  endwhile()
  set(${var} ${found} PARENT_SCOPE)
endfunction()

# helpers_tests_precompiled(): every test target reads GoogleTest's header
# from one precompiled header per build, rather than parsing it in each
# file (that parse is a good part of a test file's compile) or building a
# header of its own. The header is made by a test executable that holds no
# test (helpers_gtest_header), so that it is compiled with the flags every
# test target has: GCC and clang refuse a precompiled header made with other
# code-generation options, and the functions below give it the options they
# give the test targets.
function(helpers_tests_precompiled)
  helpers_test_targets(targets)
  if(NOT targets)
    return()
  endif()
  set(source ${CMAKE_BINARY_DIR}/helpers_gtest_header.cc)
  file(CONFIGURE OUTPUT ${source} CONTENT "// Makes the test targets' shared precompiled header.\n")
  add_executable(helpers_gtest_header EXCLUDE_FROM_ALL ${source})
  target_link_libraries(helpers_gtest_header PRIVATE GTest::gtest_main)
  target_precompile_headers(helpers_gtest_header PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h>>")
  foreach(target IN LISTS targets ITEMS helpers_gtest_header)
    # CMake reuses a header only for languages the header's own target
    # compiles: a target with Objective-C++ files (the Mac tests, whose few
    # C++ files are not worth a header of their own) parses GoogleTest itself.
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.mm$")
    if(sources)
      continue()
    endif()
    if(NOT target STREQUAL "helpers_gtest_header")
      target_precompile_headers(${target} REUSE_FROM helpers_gtest_header)
    endif()
    # clang stamps a header's time into it, which would keep ccache from
    # ever reusing what is compiled against it.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
    endif()
  endforeach()
endfunction()

# helpers_tests_unoptimised(): every test target, and GoogleTest when it is
# built here, compiled without optimisation. For a build that only links the
# tests (the cross build: they run on a Mac), where optimising them would
# take longer than building everything else, and for the sanitizer builds,
# whose checks and clang's warnings do not depend on it: the code under test
# keeps the build's own optimisation.
function(helpers_tests_unoptimised)
  helpers_test_targets(targets)
  foreach(target IN LISTS targets ITEMS helpers_gtest_header gtest gtest_main)
    if(TARGET ${target})
      get_target_property(imported ${target} IMPORTED)
      if(NOT imported)
        target_compile_options(${target} PRIVATE -O0)
      endif()
    endif()
  endforeach()
endfunction()

# helpers_tests_without_fuzz_coverage(): the test targets' own files without
# libFuzzer's coverage hooks, which only a fuzz target reads; the libraries
# they test keep them, and every file keeps its sanitizers. The hooks make a
# test file's compile and its run slower for nothing.
function(helpers_tests_without_fuzz_coverage)
  helpers_test_targets(targets)
  foreach(target IN LISTS targets ITEMS helpers_gtest_header)
    if(TARGET ${target})
      target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
    endif()
  endforeach()
endfunction()
