#pragma once

#include <tq/Message.h>

#include <cstdint>

namespace qev::main {

/// SUSPEND_SLEEP_REQUEST and SUSPEND_WAKE_REQUEST are defined but never sent or handled.
enum class MessageTypeMain : std::uint8_t {
    UNKNOWN = 0,
    STOP = 1,
    SIGNAL_RECEIVED = 2,
    SUSPEND_SLEEP_REQUEST = 3,
    SUSPEND_WAKE_REQUEST = 4,
    INTERNAL_RESTART_REQUEST = 5,
};

inline const char* messageTypeName(MessageTypeMain type) {
    static constexpr const char* names[] = {"UNKNOWN",           "STOP",
                                            "SIGNAL_RECEIVED",   "SUSPEND_SLEEP_REQUEST",
                                            "SUSPEND_WAKE_REQUEST", "INTERNAL_RESTART_REQUEST"};
    return tq::messageTypeNameFromTable(names, type);
}

}  // namespace qev::main
