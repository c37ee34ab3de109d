/*
 * Defines the data of one Notifications element with its default values. Moves are built on a
 * noexcept swap instead of being member-wise moves.
 */
#pragma once

#include "TriggerNotificationModule/provider/Reference.h"
#include "TriggerNotificationModule/provider/TriggerNotificationEnums.h"
#include "TriggerNotificationModule/provider/UUID.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kpx::services::ovq::triggernotification {

/// The record of one Notifications element. A move leaves the source a default record; a move
/// assignment exchanges the two records.
struct Notification_t {
    using UUID = internal::datatypes::UUID;

    // A default record and a moved-from record both carry the nil key.
    UUID id = UUID::nil();
    std::uint32_t internalNotificationId = 0xFFFFFFFF;
    std::string clientId;
    bool isConfirmed = false;
    PresentationStates_t presentationState = PresentationStates_t::initialized;
    bool isRejected = false;
    // The Parameters elements this notification refers to, each held as a Reference keyed by UUID.
    std::vector<internal::datatypes::Reference<UUID>> parameter;

    Notification_t() = default;
    explicit Notification_t(const UUID& elementId) : id(elementId) {}
    Notification_t(const Notification_t&) = default;
    Notification_t& operator=(const Notification_t&) = default;
    // The members are default-initialized before the swap runs, so the source ends up holding the
    // default record. For example, moving a record with id X leaves the source with the nil id and
    // internalNotificationId 0xFFFFFFFF.
    Notification_t(Notification_t&& other) noexcept { swap(other); }
    // This exchanges the records and does not clear the source: after a = std::move(b), b holds
    // a's former contents.
    Notification_t& operator=(Notification_t&& other) noexcept {
        swap(other);
        return *this;
    }

    void swap(Notification_t& other) noexcept;
};

}  // namespace kpx::services::ovq::triggernotification
