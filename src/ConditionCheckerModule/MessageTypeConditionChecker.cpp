#include "ConditionCheckerModule/MessageTypeConditionChecker.h"

namespace qev {

tq::log::LogStream& operator<<(tq::log::LogStream& stream, MessageTypeConditionChecker type) {
    if (const char* name = messageTypeName(type)) {
        return stream << name;
    }
    return stream << static_cast<unsigned>(type);
}

}  // namespace qev
