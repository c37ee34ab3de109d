#pragma once

#include "CoreModule/Notification.h"

#include <cstdint>

namespace qev {

/// The compiled-in catalogue of the 634 notifications the system knows (ids 0xA000 to
/// 0xAA45). Stateless: the operations may be called from any thread and never fail.
class NotificationInitializer final {
public:
    NotificationInitializer() = delete;

    /// The catalogue lookup the configuration module uses.
    static bool getNotificationValues(std::uint32_t id, Notification& notification);
    /// Writes the entry of the id into the record and returns true. For an id without an
    /// entry it sets only the record's id to 0xFFFFFFFF and returns false. The channel
    /// types, master channel type and classifications are written only when the entry has
    /// them; uuid, parameters and the run-time state of the record are never touched.
    static bool getDefaultNotificationValues(std::uint32_t id, Notification& notification);
    /// No definitions are stored anywhere: false for every id, the record untouched.
    static bool getNotificationValuesFromPersistence(std::uint32_t id, Notification& notification);
};

}  // namespace qev
