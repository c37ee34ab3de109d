#pragma once

// Data types of the offered DiagnosticNotification service as its clients receive them. Both
// structure members are optional (present or absent), as the service's serialisation carries
// them; this stand-in passes the structures in process and does not serialise them.

#include <cstdint>
#include <optional>
#include <vector>

namespace kpx::services::diagnosticnotification::datatypes {

/// Which list a structure describes; a 32-bit enumeration.
enum class DT_DiagnosticNotification_notifications_listId : std::uint32_t { active = 0, filtered = 1, history = 2 };

/// One list: its id and the ids of its notifications in list order.
struct DT_notifications_struct {
    std::optional<DT_DiagnosticNotification_notifications_listId> listId;
    std::optional<std::vector<std::int32_t>> notificationIds;

    bool operator==(const DT_notifications_struct& other) const {
        return listId == other.listId && notificationIds == other.notificationIds;
    }
    bool operator!=(const DT_notifications_struct& other) const { return !(*this == other); }
};

/// The value of the field `notifications`.
using DT_notifications = std::vector<DT_notifications_struct>;

}  // namespace kpx::services::diagnosticnotification::datatypes
