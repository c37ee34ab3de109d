#pragma once

#include "CoreModule/Notification.h"

#include <cstdint>
#include <vector>

namespace qev::dino {

/// One of the three lists of the diagnostic-notification output: its list id (0 active,
/// 1 filtered, 2 history) and full copies of the notifications in it.
struct DiagnosticNotificationNotification {
    std::int32_t listId = 0;
    std::vector<Notification> notifications;
};

}  // namespace qev::dino
