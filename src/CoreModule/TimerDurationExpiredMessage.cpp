/*
 * Builds and logs the messages that report one notification's expired timer. The two short
 * constructors hand over to the full one with high priority, and show-time expiries get retrigger
 * request id 0. print writes the id in hex after the common head.
 */
#include "CoreModule/TimerDurationExpiredMessage.h"

#include <ios>

namespace qev {

TimerDurationExpiredMessage::TimerDurationExpiredMessage(MessageTypeCore type, std::uint32_t notificationId)
    : TimerDurationExpiredMessage(type, tq::MessagePriority::HIGH, notificationId, 0) {}

TimerDurationExpiredMessage::TimerDurationExpiredMessage(MessageTypeCore type, std::uint32_t notificationId,
                                                         std::uint8_t retriggerRequestId)
    : TimerDurationExpiredMessage(type, tq::MessagePriority::HIGH, notificationId, retriggerRequestId) {}

TimerDurationExpiredMessage::TimerDurationExpiredMessage(MessageTypeCore type, tq::MessagePriority priority,
                                                         std::uint32_t notificationId, std::uint8_t retriggerRequestId)
    : tq::Message<MessageTypeCore>(type, priority), notificationId_(notificationId), retriggerRequestId_(retriggerRequestId) {}

void TimerDurationExpiredMessage::print(tq::log::LogStream& stream) const {
    printHead(stream);
    // Decimal output is put back before the closing parenthesis, so anything written to the stream
    // later is not in hex.
    stream << " notificationId=0x" << std::hex << notificationId_ << std::dec << ")";
}

}  // namespace qev
