#include <tq/ServiceEvents.h>

#include <cstdio>

namespace tq {
namespace {

template <typename E, std::size_t N>
log::LogStream& printNamed(log::LogStream& stream, const char* const (&names)[N], E value) {
    const auto index = static_cast<unsigned>(value);
    if (index < N) {
        return stream << names[index];
    }
    return stream << index;
}

}  // namespace

log::LogStream& operator<<(log::LogStream& stream, ServiceTimeout timeout) {
    static constexpr const char* names[] = {"NO_INFORMATION", "INITIAL_SERVICE_TIMEOUT", "GENERAL_SERVICE_TIMEOUT",
                                            "SERVICE_AVAILABLE"};
    return printNamed(stream, names, timeout);
}

log::LogStream& operator<<(log::LogStream& stream, ServiceErrorStatus status) {
    static constexpr const char* names[] = {"INITIAL_NO_INFORMATION", "NO_INFORMATION", "ERROR", "NO_ERROR"};
    return printNamed(stream, names, status);
}

log::LogStream& operator<<(log::LogStream& stream, const ServiceTimeoutEvent& event) {
    // Formatted apart, so that the line's stream stays decimal.
    char serviceId[8];
    std::snprintf(serviceId, sizeof serviceId, "%04x", static_cast<unsigned>(event.serviceId));
    return stream << "(timeout=" << event.timeout << " serviceId=" << serviceId << ")";
}

log::LogStream& operator<<(log::LogStream& stream, const ServiceErrorEvent& event) {
    return stream << "(status=" << event.status << " serviceId=" << static_cast<unsigned>(event.serviceId)
                  << " methodId=" << static_cast<unsigned>(event.methodId) << ")";
}

}  // namespace tq
