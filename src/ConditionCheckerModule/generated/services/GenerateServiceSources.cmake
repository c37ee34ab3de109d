# Writes the source file of every vehicle-service client,
# src/ConditionCheckerModule/generated/services/<Svc>/ServiceClient<Svc>AraImpl.cpp, from
# ServiceClientAraImpl.cpp.in and the service rows of VehicleServices.def, and removes the
# directories of services that left the table. Run it from anywhere after changing the table:
#   cmake -P src/ConditionCheckerModule/generated/services/GenerateServiceSources.cmake
# With -DCHECK=ON it writes nothing and fails when a source differs from what it would write
# (the build runs it so as a test).

cmake_minimum_required(VERSION 3.20)
include("${CMAKE_CURRENT_LIST_DIR}/../../clients/cmake/ServiceClientTable.cmake")

set(dir "${CMAKE_CURRENT_LIST_DIR}")
qev_client_services(services)
set(expected)
set(stale)
foreach(entry IN LISTS services)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 SERVICE)
  list(GET parts 2 SUBSCRIBES)
  list(APPEND expected "${SERVICE}")
  set(path "${dir}/${SERVICE}/ServiceClient${SERVICE}AraImpl.cpp")
  file(READ "${dir}/ServiceClientAraImpl.cpp.in" content)
  string(CONFIGURE "${content}" content @ONLY)
  set(current "")
  if(EXISTS "${path}")
    file(READ "${path}" current)
  endif()
  if(NOT current STREQUAL content)
    list(APPEND stale "${SERVICE}")
    if(NOT CHECK)
      file(WRITE "${path}" "${content}")
    endif()
  endif()
endforeach()

file(GLOB present LIST_DIRECTORIES true RELATIVE "${dir}" "${dir}/*")
foreach(name IN LISTS present)
  if(IS_DIRECTORY "${dir}/${name}" AND NOT name IN_LIST expected)
    list(APPEND stale "${name} (no longer in the table)")
    if(NOT CHECK)
      file(REMOVE_RECURSE "${dir}/${name}")
    endif()
  endif()
endforeach()

if(CHECK AND stale)
  list(JOIN stale ", " names)
  message(FATAL_ERROR "client sources out of date: ${names}; run cmake -P ${CMAKE_CURRENT_LIST_FILE}")
endif()
