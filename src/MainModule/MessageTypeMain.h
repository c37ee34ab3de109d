#pragma once

#include <tq/Message.h>

#include <cstdint>

namespace qev::main {

// The main module's message types, one row each: enumerator and value; a type's printed name
// is the enumerator's spelling. SUSPEND_SLEEP_REQUEST and SUSPEND_WAKE_REQUEST are defined but
// never sent or handled.
#define QEV_MESSAGE_TYPES_MAIN(X) \
    X(UNKNOWN, 0)                 \
    X(STOP, 1)                    \
    X(SIGNAL_RECEIVED, 2)         \
    X(SUSPEND_SLEEP_REQUEST, 3)   \
    X(SUSPEND_WAKE_REQUEST, 4)    \
    X(INTERNAL_RESTART_REQUEST, 5)

enum class MessageTypeMain : std::uint8_t { QEV_MESSAGE_TYPES_MAIN(TQ_ENUMERATOR) };

inline const char* messageTypeName(MessageTypeMain type) {
    static constexpr tq::EnumRow names[] = {QEV_MESSAGE_TYPES_MAIN(TQ_ENUM_NAME_ROW)};
    return tq::nameFromTable(names, type);
}

}  // namespace qev::main
