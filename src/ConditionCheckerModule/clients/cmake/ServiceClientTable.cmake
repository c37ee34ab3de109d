# The service rows of the vehicle service table (VehicleServices.def) as the client pattern
# needs them: name, namespace and how the service's fields are read. Used by the build (the
# per-service client headers) and by GenerateServiceSources.cmake (the per-service sources).

include("${CMAKE_CURRENT_LIST_DIR}/../../../../platform/com/cmake/VehicleServiceTable.cmake")

# qev_client_services(<out-var>): "<Svc>|<svc>|<subscribes>" for every service row, in table
# order; <subscribes> is 0 for a service whose fields are polled (POLL), 1 otherwise.
function(qev_client_services out)
  vehicle_service_names(names)
  file(STRINGS "${VEHICLE_SERVICE_TABLE}" polled REGEX "^VEHICLE_SERVICE\\(.*, POLL\\)")
  set(services)
  foreach(entry IN LISTS names)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 name)
    set(subscribes 1)
    foreach(row IN LISTS polled)
      if(row MATCHES "^VEHICLE_SERVICE\\(${name},")
        set(subscribes 0)
      endif()
    endforeach()
    list(APPEND services "${entry}|${subscribes}")
  endforeach()
  set(${out} "${services}" PARENT_SCOPE)
endfunction()
