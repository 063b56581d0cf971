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

# helpers_tests_precompiled(): a test target of three or more C++ files
# parses GoogleTest's header once, into a precompiled header, rather than
# once per file; that parse is a good part of each test file's compile in
# every build of the tree. Targets of one or two files gain nothing from it.
function(helpers_tests_precompiled)
  helpers_test_targets(targets)
  foreach(target IN LISTS targets)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cc|cpp)$")
    list(LENGTH sources count)
    if(count GREATER_EQUAL 3)
      target_precompile_headers(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:<gtest/gtest.h>>")
      # clang stamps a header's time into it, which would keep ccache from
      # ever reusing what is compiled against it.
      if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        target_compile_options(${target} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
      endif()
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
  foreach(target IN LISTS targets ITEMS gtest gtest_main)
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
  foreach(target IN LISTS targets)
    target_compile_options(${target} PRIVATE -fno-sanitize=fuzzer-no-link)
  endforeach()
endfunction()
