#pragma once

#include "ConditionCheckerModule/ConditionCheckerModuleImpl.h"

namespace qev {

/// The condition checker module with the part generated from the vehicle service table: the
/// dispatch of received content to the checker by resource, and the hooks through which the
/// module drives the vehicle-service clients' life cycle.
///
/// The clients themselves (one per service, taken from the service factory, given the logger,
/// timer manager, time-outs and the module's callbacks) are not wired in: the hooks succeed
/// without touching any client, and content, time-outs and errors reach the module only through
/// its producer operations.
class ConditionCheckerModuleGenerated final : public ConditionCheckerModuleImpl {
public:
    ConditionCheckerModuleGenerated() = default;
    ~ConditionCheckerModuleGenerated() override;

protected:
    /// Ignores a resource above the last one.
    bool processServiceResourceReceivedMessage(ServiceResourceReceivedMessage& message) override;
    bool initializeGenerated() override;
    bool reinitializeGenerated() override;
    bool startGenerated() override;
    bool stopGenerated() override;
    bool shutdownGenerated() override;
};

}  // namespace qev
