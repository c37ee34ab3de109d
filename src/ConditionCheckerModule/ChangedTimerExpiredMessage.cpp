#include "ConditionCheckerModule/ChangedTimerExpiredMessage.h"

#include <cstdio>

namespace qev {

void ChangedTimerExpiredMessage::print(tq::log::LogStream& stream) const {
    // Formatted apart, so that the line's stream stays decimal.
    char notificationId[16];
    std::snprintf(notificationId, sizeof notificationId, "%x", static_cast<unsigned>(notificationId_));
    printHead(stream);
    stream << " notificationId=0x" << notificationId << " index=" << static_cast<unsigned>(index_)
           << " validTime=" << static_cast<std::uint32_t>(validTime_.count()) << "ms)";
}

}  // namespace qev
