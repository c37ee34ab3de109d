#pragma once

#include "ConditionCheckerModule/ConditionCheckerModuleImpl.h"

#include <memory>
#include <utility>

namespace qev::testing {

/// A look into a condition checker module: its switch-on/off checker, so that a test can give
/// it re-evaluation lists of its own (SwitchOnOffCheckerProbe) before the module starts, and
/// its queue, for messages that no producer of the module makes.
class ConditionCheckerModuleProbe {
public:
    static SwitchOnOffChecker& checker(ConditionCheckerModuleImpl& module) { return module.switchOnOffChecker_; }
    static tq::TransactionId enqueue(ConditionCheckerModuleImpl& module,
                                     std::unique_ptr<tq::Message<MessageTypeConditionChecker>> message) {
        return module.enqueue(std::move(message));
    }
};

}  // namespace qev::testing
