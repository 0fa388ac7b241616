# Shared conventions for every target of the tree.
#
# A library folder holds include/<namespace>/*.hpp, src/**/*.cpp (a folder per
# feature where a library has several) and tests/*.cpp;
# its CMakeLists.txt is two calls:
#
#   tavo_library(tavo_base DEPS PkgConfig::SQLITE)
#   tavo_tests(tavo_base)
#
# Sources are collected from the folders so that adding a file needs no edit.

set(TAVO_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
set(TAVO_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

function(tavo_apply_options target)
  target_compile_options(${target} PRIVATE ${TAVO_WARNINGS})
  if(TAVO_SANITIZE)
    target_compile_options(${target} PRIVATE ${TAVO_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE ${TAVO_SANITIZER_FLAGS})
  endif()
endfunction()

# tavo_library(<name> [DEPS <targets>...] [PRIVATE_DEPS <targets>...])
function(tavo_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp")
  if(NOT sources)
    # A library that so far only declares headers.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}/include")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}/include")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  tavo_apply_options(${name})
  if(TAVO_SANITIZE)
    target_link_options(${name} INTERFACE ${TAVO_SANITIZER_FLAGS})
  endif()
endfunction()

# tavo_tests(<library> [DEPS <targets>...] [PROPERTIES <ctest properties>...])
# One GoogleTest executable per library, every TEST registered with CTest.
function(tavo_tests library)
  if(NOT TAVO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS;PROPERTIES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(NOT sources)
    return()
  endif()
  set(target ${library}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${library} ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  tavo_apply_options(${target})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 PROPERTIES ${ARG_PROPERTIES})
endfunction()

# tavo_benchmark(<name> <source> [DEPS <targets>...]): a program that prints
# its figures; run by hand, never part of the pass/fail of the test suite.
function(tavo_benchmark name source)
  if(NOT TAVO_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(${name} ${source})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  tavo_apply_options(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
endfunction()
