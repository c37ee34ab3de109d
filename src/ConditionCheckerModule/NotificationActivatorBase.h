#pragma once

#include <chrono>
#include <vector>

namespace qev {

struct Parameter;

/// Receives the edges and timer requests of the switch-on/off checker. The checker calls it
/// only from within its own operations, on the condition checker's module thread.
class NotificationActivatorBase {
public:
    virtual ~NotificationActivatorBase() = default;
    /// A notification switched on.
    virtual void validateNotification(unsigned int id) = 0;
    /// A notification switched on with its parameters.
    virtual void validateNotification(unsigned int id, std::vector<Parameter>& parameters) = 0;
    /// A notification switched off.
    virtual void invalidateNotification(unsigned int id) = 0;
    /// A parameter of a switched-on notification changed.
    virtual void updateParameter(Parameter& parameter) = 0;
    /// One later expiry of the clamp-15 on-time check, after `duration`.
    virtual void startClampTimer(std::chrono::milliseconds duration) = 0;
    /// One later expiry of the changed-within window `index` of notification `id`, after `validTime`.
    virtual void changedTriggered(unsigned int id, unsigned char index, std::chrono::milliseconds validTime) = 0;
};

}  // namespace qev
