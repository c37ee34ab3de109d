# Build settings shared by every library, executable and test of the tree.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# QEV_SANITIZE: empty, "address" (ASan + UBSan) or "thread" (TSan).
set(QEV_SANITIZE "" CACHE STRING "Sanitizer build: address or thread")
if(QEV_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(QEV_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QEV_SANITIZE STREQUAL "")
  message(FATAL_ERROR "QEV_SANITIZE must be empty, address or thread")
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wno-unused-parameter)

include(GoogleTest)

# qev_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One gtest executable per library or module; every test case becomes a ctest test.
function(qev_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# qev_add_benchmark(<name> SOURCES <files...> LIBS <targets...>)
# Benchmarks are built (so they cannot rot) but never run by ctest.
function(qev_add_benchmark name)
  if(NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# qev_relative_source_paths(<target>)
# __FILE__ in the target's sources names the file relative to the repository root, whether the
# compiler got the path absolute or relative to the build tree (ccache's base_dir rewrites it
# so; Ninja compiles from the top of the build tree).
function(qev_relative_source_paths target)
  target_compile_options(${target} PRIVATE "-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=")
  file(RELATIVE_PATH up "${CMAKE_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
  string(REGEX REPLACE "/$" "" up "${up}")
  if(up)
    target_compile_options(${target} PRIVATE "-fmacro-prefix-map=${up}/=")
  endif()
endfunction()
