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
  else()
    message(WARNING "HELPERS_BUILD_FUZZERS needs clang; no fuzz targets are built")
  endif()
endif()

# helpers_add_fuzzer(<name> SOURCES <files...> LIBRARIES <targets...>)
# An executable bin/<name> with libFuzzer's main, part of the `fuzzers` target.
function(helpers_add_fuzzer name)
  if(NOT HELPERS_FUZZING)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LIBRARIES")
  add_executable(${name} ${arg_SOURCES})
  target_link_libraries(${name} PRIVATE ${arg_LIBRARIES})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(fuzzers ${name})
endfunction()
