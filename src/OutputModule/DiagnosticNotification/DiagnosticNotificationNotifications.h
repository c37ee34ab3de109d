#pragma once

#include "OutputModule/DiagnosticNotification/DiagnosticNotificationNotification.h"

#include <string>
#include <vector>

namespace qev::dino {

/// The three lists of shown notifications: the active list (0) and the filtered list (1),
/// each ordered by priority (more important first, among equal priorities the latest
/// first) and holding a notification id at most once, and the history list (2), holding
/// the latest shown history notification. The copies are snapshots of the moment the
/// notification became active. Which lists a notification enters, its own flags say.
///
/// No lock: the diagnostic-notification output's thread is the only one that uses it.
class DiagnosticNotificationNotifications {
public:
    static constexpr std::int32_t ACTIVE_LIST = 0;
    static constexpr std::int32_t FILTERED_LIST = 1;
    static constexpr std::int32_t HISTORY_LIST = 2;

    /// Three empty lists, in the order of their ids.
    DiagnosticNotificationNotifications();

    /// Enters a copy into the lists its flags name; true when it names any (even when the
    /// lists end up as they were).
    bool addActivatedNotification(const Notification& notification);
    /// Removes the notification of this uuid from every list; true when anything went.
    bool deleteNotification(const std::string& uuid);

    /// The lists, at the positions of their ids.
    const std::vector<DiagnosticNotificationNotification>& getLists() const { return lists_; }

private:
    void insertByPriority(std::vector<Notification>& list, const Notification& notification);

    std::vector<DiagnosticNotificationNotification> lists_;
};

}  // namespace qev::dino
