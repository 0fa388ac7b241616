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

# tavo_fuzz_target(<name> SOURCES <files>... [INCLUDES <dirs>...] [LIBS <targets>...])
# A libFuzzer target, built by scripts/fuzz.sh (TAVO_FUZZ=ON) in a build
# folder of its own. It compiles the code under test itself so that only that
# code carries the coverage instrumentation.
function(tavo_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;INCLUDES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${ARG_INCLUDES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  else()
    # g++ has no -fsanitize=fuzzer: its trace-pc and trace-cmp hooks feed
    # clang's libFuzzer runtime (see libs/base/fuzz/gcc_coverage.cpp).
    file(GLOB libfuzzer_runtime "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a")
    if(NOT libfuzzer_runtime)
      message(FATAL_ERROR "TAVO_FUZZ needs libFuzzer (Debian package libclang-rt-14-dev)")
    endif()
    list(GET libfuzzer_runtime 0 libfuzzer_runtime)
    set(coverage "${PROJECT_SOURCE_DIR}/libs/base/fuzz/gcc_coverage.cpp")
    target_sources(${name} PRIVATE ${coverage})
    set_source_files_properties(${coverage} TARGET_DIRECTORY ${name}
                                PROPERTIES COMPILE_OPTIONS "-fno-sanitize-coverage=trace-pc,trace-cmp")
    target_compile_options(${name} PRIVATE -fsanitize=address,undefined -fsanitize-coverage=trace-pc,trace-cmp)
    target_link_options(${name} PRIVATE -fsanitize=address,undefined -Wl,--allow-multiple-definition)
    target_link_libraries(${name} PRIVATE ${libfuzzer_runtime} Threads::Threads)
  endif()
endfunction()
