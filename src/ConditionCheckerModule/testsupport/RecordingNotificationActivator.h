#pragma once

#include "ConditionCheckerModule/NotificationActivatorBase.h"
#include "ConditionCheckerModule/testsupport/CallTrace.h"

#include <memory>

namespace qev::testing {

/// The switch-on/off checker's activator: records every report in its trace, as
/// "validateNotification 0xa000" (with " parameters=<count>" when parameters come along),
/// "invalidateNotification 0xa000", "updateParameter 0xa013/<position>",
/// "startClampTimer 5000ms" and "changedTriggered 0xa4c2 0 10000ms".
class RecordingNotificationActivator final : public NotificationActivatorBase {
public:
    explicit RecordingNotificationActivator(std::shared_ptr<CallTrace> trace = std::make_shared<CallTrace>());

    void validateNotification(unsigned int id) override;
    void validateNotification(unsigned int id, std::vector<Parameter>& parameters) override;
    void invalidateNotification(unsigned int id) override;
    void updateParameter(Parameter& parameter) override;
    void startClampTimer(std::chrono::milliseconds duration) override;
    void changedTriggered(unsigned int id, unsigned char index, std::chrono::milliseconds validTime) override;

    CallTrace& trace() const { return *trace_; }

private:
    std::shared_ptr<CallTrace> trace_;
};

}  // namespace qev::testing
