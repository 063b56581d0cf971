# GoogleTest built with the project from HELPERS_GTEST_SOURCE_DIR (Debian's
# /usr/src/googletest, or a checkout of the same release), so the tests link
# a GoogleTest of the target's own architectures. It provides the targets an
# installed GoogleTest does: GTest::gtest and GTest::gtest_main.
if(NOT EXISTS ${HELPERS_GTEST_SOURCE_DIR}/googletest/CMakeLists.txt)
  message(FATAL_ERROR "HELPERS_GTEST_SOURCE_DIR: no GoogleTest sources in '${HELPERS_GTEST_SOURCE_DIR}'")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${HELPERS_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
# Its own warnings are not ours to fix; the tests keep -Werror.
foreach(library gtest gtest_main)
  target_compile_options(${library} PRIVATE -Wno-error)
endforeach()

# helpers_tests_unoptimised(): every *_tests target of the tree, and
# GoogleTest, compiled without optimisation. For a build that only links the
# tests (the cross build: they run on a Mac), where optimising them would
# take longer than building everything else.
function(helpers_tests_unoptimised)
  set(directories ${PROJECT_SOURCE_DIR})
  while(directories)
    list(POP_FRONT directories directory)
    get_property(children DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
    list(APPEND directories ${children})
    get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      if(target MATCHES "_tests$" OR target STREQUAL "gtest" OR target STREQUAL "gtest_main")
        target_compile_options(${target} PRIVATE -O0)
      endif()
    endforeach()
  endwhile()
endfunction()
