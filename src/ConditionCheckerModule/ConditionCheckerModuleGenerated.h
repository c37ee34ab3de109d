#pragma once

#include "ConditionCheckerModule/ConditionCheckerModuleImpl.h"

#include <kpx/services/VehicleServiceMacros.h>

#include <memory>

namespace qev {

#define VEHICLE_SERVICE(Svc, svc, SVC, index, serviceId, access) class ServiceClient##Svc;
#include <kpx/services/VehicleServices.def>

/// The condition checker module with the part expanded from the vehicle service table: one
/// client per consumed service, fetched from the service factory and wired to the module
/// (logger, timer manager, availability time-outs, time-out callback, one data callback per
/// consumed field and, for the polled service, the request error callback), the clients' steps
/// of the module's life cycle, and the dispatch of received content to the checker by resource.
///
/// Threads: as its base. The clients' callbacks run on the platform's threads and the timer
/// pool; each only queues a message. They hold the module weakly: a client that outlives the
/// module (the clients are process-wide) and reports late reaches nothing.
class ConditionCheckerModuleGenerated final : public ConditionCheckerModuleImpl {
public:
    ConditionCheckerModuleGenerated() = default;
    /// Releases the clients, the last service first; the clients themselves live on.
    ~ConditionCheckerModuleGenerated() override;

protected:
    /// Ignores a resource above the last one.
    bool processServiceResourceReceivedMessage(ServiceResourceReceivedMessage& message) override;
    /// Fetches and wires every client in service order; initialises them until one refuses.
    bool initializeGenerated() override;
    // Each runs the step on every client in service order and ends at the first refusal.
    bool reinitializeGenerated() override;
    bool startGenerated() override;
    bool stopGenerated() override;
    bool shutdownGenerated() override;

private:
    template <typename Step>
    bool forEachClient(Step step);

#define VEHICLE_SERVICE(Svc, svc, SVC, index, serviceId, access) std::shared_ptr<ServiceClient##Svc> serviceClient##Svc;
#include <kpx/services/VehicleServices.def>
};

}  // namespace qev
