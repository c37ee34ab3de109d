/*
 * Exchanges two Notifications records member by member. The record's move constructor and move
 * assignment are both built on this swap.
 */
#include "TriggerNotificationModule/provider/Notification_t.h"

#include <utility>

namespace kpx::services::ovq::triggernotification {

// The unqualified swap calls, made after using std::swap, let each member type use its own swap
// found by argument-dependent lookup.
void Notification_t::swap(Notification_t& other) noexcept {
    using std::swap;
    swap(id, other.id);
    swap(internalNotificationId, other.internalNotificationId);
    swap(clientId, other.clientId);
    swap(isConfirmed, other.isConfirmed);
    swap(presentationState, other.presentationState);
    swap(isRejected, other.isRejected);
    swap(parameter, other.parameter);
}

}  // namespace kpx::services::ovq::triggernotification
