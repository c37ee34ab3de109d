/*
 * Writes service timeouts, status enums and service events into log lines. Enum names come from
 * static tables built by the TQ_SERVICE_* macros and are printed by printName. Error and
 * implausible events share one format through printStatusEvent.
 */
#include <tq/ServiceEvents.h>

#include <cstdio>

namespace tq {
namespace {

/// "(status=<status> serviceId=<decimal> methodId=<decimal>)" of an error or implausible event.
template <typename S>
log::LogStream& printStatusEvent(log::LogStream& stream, const ServiceStatusEvent<S>& event) {
    // The casts make character-sized id types print as numbers rather than characters.
    return stream << "(status=" << event.status << " serviceId=" << static_cast<unsigned>(event.serviceId)
                  << " methodId=" << static_cast<unsigned>(event.methodId) << ")";
}

}  // namespace

log::LogStream& operator<<(log::LogStream& stream, ServiceTimeout timeout) {
    // The table is built once at compile time; nameFromTable looks the value up in it.
    static constexpr EnumRow names[] = {TQ_SERVICE_TIMEOUTS(TQ_ENUM_NAME_ROW)};
    return printName(stream, nameFromTable(names, timeout), timeout);
}

log::LogStream& operator<<(log::LogStream& stream, ServiceErrorStatus status) {
    static constexpr EnumRow names[] = {TQ_SERVICE_ERROR_STATUSES(TQ_ENUM_NAME_ROW)};
    return printName(stream, nameFromTable(names, status), status);
}

log::LogStream& operator<<(log::LogStream& stream, ServiceImplausibleStatus status) {
    static constexpr EnumRow names[] = {TQ_SERVICE_IMPLAUSIBLE_STATUSES(TQ_ENUM_NAME_ROW)};
    return printName(stream, nameFromTable(names, status), status);
}

log::LogStream& operator<<(log::LogStream& stream, const ServiceTimeoutEvent& event) {
    // Formatted apart, so that the line's stream stays decimal.
    char serviceId[8];
    // The id is written as at least four hex digits with leading zeros, so 26 prints as "001a";
    // the 8-byte buffer holds up to 7 digits and the terminator.
    std::snprintf(serviceId, sizeof serviceId, "%04x", static_cast<unsigned>(event.serviceId));
    return stream << "(timeout=" << event.timeout << " serviceId=" << serviceId << ")";
}

log::LogStream& operator<<(log::LogStream& stream, const ServiceErrorEvent& event) {
    return printStatusEvent(stream, event);
}

log::LogStream& operator<<(log::LogStream& stream, const ServiceImplausibleEvent& event) {
    return printStatusEvent(stream, event);
}

}  // namespace tq
