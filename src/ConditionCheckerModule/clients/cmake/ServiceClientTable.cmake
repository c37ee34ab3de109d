# The service rows of the vehicle service table (VehicleServices.def) as the client pattern
# needs them: name, namespace and how the service's fields are read. Used by the build (the
# per-service client headers) and by GenerateServiceSources.cmake (the per-service sources).

set(QEV_CLIENT_SERVICE_TABLE "${CMAKE_CURRENT_LIST_DIR}/../../../../platform/com/include/kpx/services/VehicleServices.def")
get_filename_component(QEV_CLIENT_SERVICE_TABLE "${QEV_CLIENT_SERVICE_TABLE}" ABSOLUTE)

# qev_client_services(<out-var>): "<Svc>|<svc>|<subscribes>" for every service row, in table
# order; <subscribes> is 1 for SUBSCRIBE and 0 for POLL. (The build re-reads the table when it
# changes: the records' generation in the parent folder registers it.)
function(qev_client_services out)
  file(STRINGS "${QEV_CLIENT_SERVICE_TABLE}" rows REGEX "^VEHICLE_SERVICE\\(")
  set(services)
  foreach(row IN LISTS rows)
    if(NOT row MATCHES "^VEHICLE_SERVICE\\(([A-Za-z]+), ([a-z]+), [A-Z]+, [0-9]+, 0x[0-9A-Fa-f]+, (SUBSCRIBE|POLL)\\)")
      message(FATAL_ERROR "unreadable service row in ${QEV_CLIENT_SERVICE_TABLE}: ${row}")
    endif()
    set(subscribes 0)
    if(CMAKE_MATCH_3 STREQUAL "SUBSCRIBE")
      set(subscribes 1)
    endif()
    list(APPEND services "${CMAKE_MATCH_1}|${CMAKE_MATCH_2}|${subscribes}")
  endforeach()
  set(${out} "${services}" PARENT_SCOPE)
endfunction()
