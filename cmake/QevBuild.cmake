# Build settings shared by every library, executable and test of the tree.
#
# The budget: CI builds the tree once (ASan + UBSan) and runs every test on two cores within
# 40 minutes. What keeps it there, all applied here so that every new target inherits it:
# line tables instead of full debug information, -O1 in sanitizer builds, test sources without
# optimisation, benchmarks outside the default build, precompiled headers for the tests and for
# the libraries on Poco, and sources compiled in batches.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  # Without these two, ccache declines every unit compiled with a precompiled header.
  set(CMAKE_CXX_COMPILER_LAUNCHER env CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      "${CCACHE_PROGRAM}")
endif()

# QEV_DEBUG_INFO: 1 (line tables: file and line in sanitizer reports, stack traces and a
# debugger's backtrace), 2 (full, for stepping through locals) or 0 (none).
set(QEV_DEBUG_INFO "1" CACHE STRING "Debug information of RelWithDebInfo and Debug builds: 0, 1 or 2")
if(NOT QEV_DEBUG_INFO MATCHES "^[012]$")
  message(FATAL_ERROR "QEV_DEBUG_INFO must be 0, 1 or 2")
endif()
foreach(config RELWITHDEBINFO DEBUG)
  string(REGEX REPLACE "(^| )-g[0-9]?( |$)" "\\1-g${QEV_DEBUG_INFO}\\2" CMAKE_CXX_FLAGS_${config} "${CMAKE_CXX_FLAGS_${config}}")
endforeach()

# QEV_SANITIZE: empty, "address" (ASan + UBSan) or "thread" (TSan). Sanitizer builds compile
# at -O1, as the sanitizers advise: fast enough to run, far cheaper to compile than -O2.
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
if(QEV_SANITIZE)
  foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
    string(REGEX REPLACE "(^| )-O[0-9s]( |$)" "\\1-O1\\2" CMAKE_CXX_FLAGS_${config} "${CMAKE_CXX_FLAGS_${config}}")
  endforeach()
endif()

add_compile_options(-Wall -Wextra -Wpedantic -Wno-unused-parameter $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>)

# Each target's sources are compiled in batches of eight: the files of one library or test share
# most of what they include and instantiate, which a batch compiles once. It halves the build;
# names a file keeps to itself must therefore differ between the files of one target.
# -DCMAKE_UNITY_BUILD=OFF compiles file by file.
if(NOT DEFINED CMAKE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()
set(CMAKE_UNITY_BUILD_BATCH_SIZE 8)

# A test's own sources are glue around the code under test, which keeps the build's level:
# unoptimised, they cost a third less to compile and run as fast as the tests need.
set(QEV_TEST_COMPILE_OPTIONS -O0)

# qev_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One gtest executable per library or module; every suite of it becomes a ctest test named
# <name>.<suite> (one case runs with the executable's --gtest_filter).
function(qev_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_options(${name} PRIVATE ${QEV_TEST_COMPILE_OPTIONS})
  set(suites "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND "${CMAKE_COMMAND}" -D "EXECUTABLE=$<TARGET_FILE:${name}>" -D PREFIX=${name}
            -D "WORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}" -D TIMEOUT=600 -D "OUTPUT=${suites}"
            -P "${QEV_TEST_SUITES_SCRIPT}"
    BYPRODUCTS "${suites}" VERBATIM)
  set(include "${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake")
  file(WRITE "${include}"
    "if(EXISTS [==[${suites}]==])\n  include([==[${suites}]==])\n"
    "else()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include}")
  set_property(GLOBAL APPEND PROPERTY QEV_TEST_TARGETS ${name})
endfunction()
set(QEV_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/QevTestSuites.cmake")

# qev_add_benchmark(<name> SOURCES <files...> LIBS <targets...>)
# Benchmarks are not part of the default build, nor run by ctest: the target
# qev_benchmarks builds them all, and scripts/bench.sh builds them in Release and runs them.
add_custom_target(qev_benchmarks)
function(qev_add_benchmark name)
  if(NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  add_dependencies(qev_benchmarks ${name})
  set_property(GLOBAL APPEND PROPERTY QEV_BENCHMARK_TARGETS ${name})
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

include(${CMAKE_CURRENT_LIST_DIR}/QevPrecompiledHeaders.cmake)

# Once every target of the tree exists (at the end of the top-level CMakeLists.txt).
function(qev_finish_build)
  qev_apply_precompiled_headers()
  # The benchmarks that scripts/bench.sh runs, one path a line.
  get_property(benchmarks GLOBAL PROPERTY QEV_BENCHMARK_TARGETS)
  set(paths "")
  foreach(benchmark IN LISTS benchmarks)
    string(APPEND paths "$<TARGET_FILE:${benchmark}>\n")
  endforeach()
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/benchmarks.txt" CONTENT "${paths}")
endfunction()
cmake_language(DEFER CALL qev_finish_build)
