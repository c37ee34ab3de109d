#include "ConditionCheckerModule/ConditionCheckerModuleGenerated.h"

namespace qev {

// The module thread dispatches into this part: it ends before this part goes.
ConditionCheckerModuleGenerated::~ConditionCheckerModuleGenerated() { stopThread(); }

bool ConditionCheckerModuleGenerated::processServiceResourceReceivedMessage(ServiceResourceReceivedMessage& message) {
    visitResource(message.getResourceId(), [this, &message](auto tag) {
        using Record = typename decltype(tag)::Record;
        // Every received-data message carries the records of its own resource.
        const auto& received = static_cast<const ServiceResourceReceivedDataMessage<Record>&>(message);
        getSwitchOnOffChecker().update(tag.resource, received.getData());
    });
    return true;
}

// The client steps of the life cycle: with no client wired in, each succeeds at once.
bool ConditionCheckerModuleGenerated::initializeGenerated() { return true; }
bool ConditionCheckerModuleGenerated::reinitializeGenerated() { return true; }
bool ConditionCheckerModuleGenerated::startGenerated() { return true; }
bool ConditionCheckerModuleGenerated::stopGenerated() { return true; }
bool ConditionCheckerModuleGenerated::shutdownGenerated() { return true; }

}  // namespace qev
