# libFuzzer targets, built with clang only. When they are on, every target of
# the tree is compiled with coverage hooks and AddressSanitizer and
# UndefinedBehaviorSanitizer, so a fault deep in a library under test stops
# the run as surely as one in the fuzz target itself.
set(HELPERS_FUZZING OFF)
if(HELPERS_BUILD_FUZZERS)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(HELPERS_FUZZING ON)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
                        -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    add_custom_target(fuzzers)
    # Where the build shares one ASan runtime among its programs and
    # modules, libFuzzer's C++ runtime still comes first in a target's
    # library list, which ASan refuses at start: the tests preload it.
    if(CMAKE_EXE_LINKER_FLAGS MATCHES "-shared-libasan")
      execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-x86_64.so
                      OUTPUT_VARIABLE HELPERS_FUZZ_PRELOAD OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
  else()
    message(WARNING "HELPERS_BUILD_FUZZERS needs clang; no fuzz targets are built")
  endif()
endif()

# Mutations per target in the test run. Enough to get past the seeds into
# the nearby inputs, few enough that every target finishes in seconds.
set(HELPERS_FUZZ_REPLAY_RUNS 20000 CACHE STRING "Fixed-seed runs per fuzz target in the tests")

# helpers_add_fuzzer(<name> SOURCES <files...> LIBRARIES <targets...>
#                    [CORPUS <dir>] [RUNS <count>])
# An executable bin/<name> with libFuzzer's main, part of the `fuzzers`
# target. Its seed corpus is CORPUS (default fuzz_corpus/<name> beside the
# calling CMakeLists.txt), with an optional dictionary <corpus>.dict. With
# the tests on, it is also the test fuzz.<name>: the seeds replayed, then
# RUNS mutations from a fixed seed, so a tree always gives the same result.
function(helpers_add_fuzzer name)
  if(NOT HELPERS_FUZZING)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "CORPUS;RUNS" "SOURCES;LIBRARIES")
  if(NOT arg_CORPUS)
    set(arg_CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz_corpus/${name})
  endif()
  if(NOT arg_RUNS)
    set(arg_RUNS ${HELPERS_FUZZ_REPLAY_RUNS})
  endif()
  if(NOT IS_DIRECTORY ${arg_CORPUS})
    message(FATAL_ERROR "fuzz target ${name}: no seed corpus at ${arg_CORPUS}")
  endif()
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
  if(HELPERS_BUILD_TESTS)
    add_test(NAME fuzz.${name}
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/fuzz-replay $<TARGET_FILE:${name}>
                     ${arg_CORPUS} ${arg_RUNS} ${CMAKE_BINARY_DIR}/fuzz-artifacts)
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz)
    if(HELPERS_FUZZ_PRELOAD)
      set_tests_properties(fuzz.${name} PROPERTIES ENVIRONMENT FUZZ_PRELOAD=${HELPERS_FUZZ_PRELOAD})
    endif()
  endif()
endfunction()
