#pragma once

#include <kpx/services/VehicleServiceMacros.h>

#include <memory>

namespace qev {

#define VEHICLE_SERVICE(Svc, svc, SVC, index, serviceId, access) class ServiceClient##Svc;
#include <kpx/services/VehicleServices.def>

/// Hands out the clients of the vehicle services that the condition checker consumes, one
/// create operation per service in the order of the service table (ConditionCheckerService
/// order, ACC to TravelAssist). Every call for a service returns the same process-wide client
/// behind a pointer that does not own it.
class ConditionCheckerServiceFactoryBase {
public:
    virtual ~ConditionCheckerServiceFactoryBase() = default;

#define VEHICLE_SERVICE(Svc, svc, SVC, index, serviceId, access) \
    virtual std::shared_ptr<ServiceClient##Svc> create##Svc##Service() const = 0;
#include <kpx/services/VehicleServices.def>
};

}  // namespace qev
