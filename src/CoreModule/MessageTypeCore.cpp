/*
 * Maps a core message type to the enumerator spelling its log lines show.
 */
#include "CoreModule/MessageTypeCore.h"

namespace qev {

const char* messageTypeName(MessageTypeCore type) {
    static constexpr tq::EnumRow names[] = {QEV_MESSAGE_TYPES_CORE(TQ_ENUM_NAME_ROW)};
    return tq::nameFromTable(names, type);
}

}  // namespace qev
