/*
 * Carries the UUIDs of the parameters whose reference-check delay ran out. The single-id and
 * id-list constructors fix the type to CHECK_PARAM_REF_TIMER_DURATION_EXPIRED and the priority to
 * HIGH; the other two take both from the caller. Every constructor ends in the type, priority and
 * list form, which moves the list into parameterIds_.
 */
#pragma once

#include "TriggerNotificationModule/MessageTypeTriggerNotification.h"

#include <tq/Uuid.h>

#include <vector>

namespace qev {

/// The parameter-reference check delay of newly created parameter elements ran out. The
/// module's only high-priority message: the check goes ahead of waiting requests.
class CheckParamRefTimerDurationExpiredMessage final : public tq::Message<MessageTypeTriggerNotification> {
public:
    explicit CheckParamRefTimerDurationExpiredMessage(std::vector<tq::Uuid> parameterIds)
        : CheckParamRefTimerDurationExpiredMessage(MessageTypeTriggerNotification::CHECK_PARAM_REF_TIMER_DURATION_EXPIRED,
                                                   tq::MessagePriority::HIGH, std::move(parameterIds)) {}
    // Wraps the one id in a one-element list.
    explicit CheckParamRefTimerDurationExpiredMessage(const tq::Uuid& parameterId)
        : CheckParamRefTimerDurationExpiredMessage(std::vector<tq::Uuid>{parameterId}) {}
    CheckParamRefTimerDurationExpiredMessage(MessageTypeTriggerNotification type, tq::MessagePriority priority,
                                             std::vector<tq::Uuid> parameterIds)
        : tq::Message<MessageTypeTriggerNotification>(type, priority), parameterIds_(std::move(parameterIds)) {}
    CheckParamRefTimerDurationExpiredMessage(MessageTypeTriggerNotification type, tq::MessagePriority priority,
                                             const tq::Uuid& parameterId)
        : CheckParamRefTimerDurationExpiredMessage(type, priority, std::vector<tq::Uuid>{parameterId}) {}

    // Returns the list by value, so each call hands out its own copy.
    std::vector<tq::Uuid> getParameterUUIDs() const { return parameterIds_; }

    /// "Message(type=CHECK_PARAM_REF_TIMER_DURATION_EXPIRED id=9 parameterUUIDs=<uuid>;<uuid>;)".
    void print(tq::log::LogStream& stream) const override;

private:
    std::vector<tq::Uuid> parameterIds_;
};

}  // namespace qev
