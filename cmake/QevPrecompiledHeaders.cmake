# Precompiled headers, applied to the whole tree once every target exists (qev_finish_build).
#
# Three headers are compiled once each and reused by every unit of the targets that fit them:
#   qev_pch_test       GoogleTest, GoogleMock and the standard headers the tests use: every
#                      test target that does not see Poco;
#   qev_pch_test_poco  the same and the common Poco headers: every test target that sees Poco;
#   qev_pch_poco       the common Poco headers and standard headers: every library that sees Poco.
# "Sees Poco": Poco::Foundation is in the target's usage requirements. That decides, because
# Poco's definitions (_FILE_OFFSET_BITS, _XOPEN_SOURCE, ...) change the system headers: a header
# precompiled without them is refused by a unit compiled with them, and the other way round.
# A header is precompiled with the flags every target shares; a target with flags of its own
# that the compiler finds incompatible still builds (the compiler then parses the headers as
# usual and -Winvalid-pch says so).

set(QEV_PCH_STD
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef> <cstdint> <functional>
  <map> <memory> <mutex> <optional> <set> <sstream> <string> <string_view> <thread> <tuple>
  <type_traits> <unordered_map> <utility> <vector>)
set(QEV_PCH_GTEST <gtest/gtest.h> <gmock/gmock.h>)
set(QEV_PCH_POCO
  <Poco/AutoPtr.h> <Poco/Dynamic/Var.h> <Poco/Exception.h> <Poco/JSON/Array.h> <Poco/JSON/Object.h>
  <Poco/JSON/Parser.h> <Poco/Mutex.h> <Poco/SharedPtr.h> <Poco/Thread.h> <Poco/URI.h> <Poco/UUID.h>)

# qev_pch_donor(<name> HEADERS <headers...> LIBS <targets...> [OPTIONS <compile options...>])
function(qev_pch_donor name)
  cmake_parse_arguments(ARG "" "" "HEADERS;LIBS;OPTIONS" ${ARGN})
  set(source "${CMAKE_BINARY_DIR}/pch/${name}.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT "// The unit that compiles the precompiled header of ${name}.\n")
  add_library(${name} OBJECT "${source}")
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_compile_options(${name} PRIVATE ${ARG_OPTIONS})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
endfunction()

# qev_sees_poco(<target> <out-var>): TRUE when Poco::Foundation is among the targets whose
# usage requirements reach <target>.
function(qev_sees_poco target out)
  get_target_property(pending ${target} LINK_LIBRARIES)
  set(seen "")
  set(result FALSE)
  while(pending)
    list(POP_FRONT pending item)
    if(NOT item OR item MATCHES "\\$<" OR NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${item}")
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      set(item "${aliased}")
    endif()
    if(item STREQUAL "Poco::Foundation")
      set(result TRUE)
      break()
    endif()
    get_target_property(next "${item}" INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND pending ${next})
    endif()
  endwhile()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# The libraries of the tree (not imported, not interface-only), in every directory below <dir>.
function(qev_tree_libraries dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  set(libraries "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC|SHARED|OBJECT)_LIBRARY$" AND NOT target MATCHES "^qev_pch_")
      list(APPEND libraries ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    qev_tree_libraries("${subdir}" more)
    list(APPEND libraries ${more})
  endforeach()
  set(${out} ${libraries} PARENT_SCOPE)
endfunction()

function(qev_apply_precompiled_headers)
  # The tests' own options: the optimisation level decides macros the headers read.
  qev_pch_donor(qev_pch_test HEADERS ${QEV_PCH_GTEST} ${QEV_PCH_STD} LIBS GTest::gmock Threads::Threads
                OPTIONS ${QEV_TEST_COMPILE_OPTIONS})
  qev_pch_donor(qev_pch_test_poco HEADERS ${QEV_PCH_GTEST} ${QEV_PCH_POCO} ${QEV_PCH_STD}
                LIBS GTest::gmock Threads::Threads Poco::Foundation Poco::JSON OPTIONS ${QEV_TEST_COMPILE_OPTIONS})
  qev_pch_donor(qev_pch_poco HEADERS ${QEV_PCH_POCO} ${QEV_PCH_STD} LIBS Poco::Foundation Poco::JSON)

  get_property(tests GLOBAL PROPERTY QEV_TEST_TARGETS)
  foreach(test IN LISTS tests)
    qev_sees_poco(${test} poco)
    if(poco)
      target_precompile_headers(${test} REUSE_FROM qev_pch_test_poco)
    else()
      target_precompile_headers(${test} REUSE_FROM qev_pch_test)
    endif()
  endforeach()

  qev_tree_libraries("${CMAKE_SOURCE_DIR}" libraries)
  foreach(library IN LISTS libraries)
    qev_sees_poco(${library} poco)
    if(poco)
      target_precompile_headers(${library} REUSE_FROM qev_pch_poco)
    endif()
  endforeach()
endfunction()
