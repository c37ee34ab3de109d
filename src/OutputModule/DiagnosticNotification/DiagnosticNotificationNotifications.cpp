/*
 * Keeps the diagnostic-notification output's three lists. The active and filtered lists share one
 * priority insert, which first drops any entry with the same id. The history list holds a single
 * notification, replaced by each new one. Deletion matches by uuid, not id.
 */
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationNotifications.h"

#include <algorithm>

namespace qev::dino {

DiagnosticNotificationNotifications::DiagnosticNotificationNotifications()
    : lists_{{ACTIVE_LIST, {}}, {FILTERED_LIST, {}}, {HISTORY_LIST, {}}} {}

void DiagnosticNotificationNotifications::insertByPriority(std::vector<Notification>& list,
                                                           const Notification& notification) {
    // Dropping the older entry first keeps each id unique and lets a repeated notification move to
    // its new priority.
    const auto same = std::find_if(list.begin(), list.end(),
                                   [&](const Notification& listed) { return listed.getId() == notification.getId(); });
    if (same != list.end()) {
        list.erase(same);
    }
    // Before the first one that is not more important: the latest of equal priority first.
    const auto position = std::find_if(list.begin(), list.end(), [&](const Notification& listed) {
        // Priorities [1, 3, 5] with a new 3: the first entry with priority >= 3 is at index 1, so
        // the list becomes [1, 3 new, 3, 5].
        return listed.getPriority() >= notification.getPriority();
    });
    list.insert(position, notification);
}

bool DiagnosticNotificationNotifications::addActivatedNotification(const Notification& notification) {
    if (notification.isActiveNotification()) {
        insertByPriority(lists_[ACTIVE_LIST].notifications, notification);
    }
    if (notification.isFilteredNotification()) {
        insertByPriority(lists_[FILTERED_LIST].notifications, notification);
    }
    if (notification.isHistoryNotification()) {
        auto& history = lists_[HISTORY_LIST].notifications;
        if (history.empty()) {
            history.push_back(notification);
        } else {
            // History keeps one entry: a later history notification overwrites it instead of
            // growing the list.
            history.front() = notification;
        }
    }
    return notification.isActiveNotification() || notification.isFilteredNotification() ||
           notification.isHistoryNotification();
}

bool DiagnosticNotificationNotifications::deleteNotification(const std::string& uuid) {
    bool removed = false;
    for (const auto listId : {ACTIVE_LIST, FILTERED_LIST}) {
        auto& list = lists_[static_cast<std::size_t>(listId)].notifications;
        const auto from = std::remove_if(list.begin(), list.end(),
                                         [&](const Notification& listed) { return listed.getUuid() == uuid; });
        // Anything left past the partition point means at least one entry of this uuid was found.
        removed = removed || from != list.end();
        list.erase(from, list.end());
    }
    auto& history = lists_[HISTORY_LIST].notifications;
    if (!history.empty() && history.front().getUuid() == uuid) {
        history.clear();
        removed = true;
    }
    return removed;
}

}  // namespace qev::dino
