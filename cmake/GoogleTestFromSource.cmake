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
