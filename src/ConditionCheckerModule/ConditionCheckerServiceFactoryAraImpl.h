#pragma once

#include "ConditionCheckerModule/ConditionCheckerServiceFactoryBase.h"

namespace qev {

/// The factory of the vehicle-service clients bound to the platform. It holds nothing: the
/// clients belong to their accessors (serviceClient<Svc>AraImpl), are built on the first request
/// and live until the process ends, so releasing a handed-out pointer, the factory or the module
/// that holds them leaves every client alive and as it was.
///
/// Each create operation is defined in its client's source file, beside the accessor, so that
/// the factory needs no client's header and no unit includes all 48 bindings.
///
/// Threads: the condition checker calls it while it initialises; the accessors are safe for
/// concurrent first calls.
class ConditionCheckerServiceFactoryAraImpl final : public ConditionCheckerServiceFactoryBase {
public:
#define VEHICLE_SERVICE(Svc, svc, SVC, index, serviceId, access) \
    std::shared_ptr<ServiceClient##Svc> create##Svc##Service() const override;
#include <kpx/services/VehicleServices.def>
};

}  // namespace qev
