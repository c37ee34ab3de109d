/*
 * Builds the process-wide vehicle-service clients by expanding the service list into one factory
 * create call per service. Resets them all by stopping, reinitialising and shutting down each
 * client, in that order.
 */
#include "ConditionCheckerModule/testsupport/PlatformClients.h"

#include "ConditionCheckerModule/ConditionCheckerServiceFactoryAraImpl.h"

#include <ConditionCheckerModule/clients/VehicleServiceClientBases.h>

namespace qev::testing {

std::vector<std::shared_ptr<tq::Service>> platformClients() {
    const ConditionCheckerServiceFactoryAraImpl factory;
    return {
#define VEHICLE_SERVICE(Svc, svc, SVC, index, serviceId, access) factory.create##Svc##Service(),
#include <kpx/services/VehicleServices.def>
    };
}

void resetPlatformClients() {
    for (const auto& client : platformClients()) {
        client->stop();
        client->reinitialize();  // drops what a stopped client stored
        client->shutdown();
    }
}

}  // namespace qev::testing
