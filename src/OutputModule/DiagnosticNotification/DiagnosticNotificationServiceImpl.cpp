/*
 * Runs the skeleton-bound service's status machine and turns the lists into the field's wire form.
 * The status goes from not initialised to initialised to offered, between offered and stopped, and
 * back to not initialised from initialised or stopped. Start and every list change publish through
 * mapToExternal.
 */
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationServiceImpl.h"

#include <stdexcept>

namespace qev::dino {

namespace datatypes = kpx::services::diagnosticnotification::datatypes;

namespace {

enum Status : std::uint8_t { NOT_INITIALIZED = 0, INITIALIZED = 1, OFFERED = 2, STOPPED = 3 };

}  // namespace

DiagnosticNotificationServiceImpl::DiagnosticNotificationServiceImpl(ara::com::InstanceIdentifier instance,
                                                                     ara::com::MethodCallProcessingMode mode)
    : DiagnosticNotificationSkeleton(std::move(instance), mode) {}

bool DiagnosticNotificationServiceImpl::initialize() {
    if (status_ != NOT_INITIALIZED || !logger()) {
        return false;
    }
    status_ = INITIALIZED;
    return true;
}

bool DiagnosticNotificationServiceImpl::reinitialize() {
    if (status_ != STOPPED) {
        return false;
    }
    // Reinitialising empties all three lists, so the next start publishes none of the earlier
    // entries.
    notifications_ = DiagnosticNotificationNotifications();
    status_ = INITIALIZED;
    return true;
}

bool DiagnosticNotificationServiceImpl::start() {
    if (status_ != INITIALIZED && status_ != STOPPED) {
        return false;
    }
    // A client's first get request must already find the lists.
    notifications.Update(mapToExternal(notifications_));
    // If the offer throws, the status stays as it was, while the field keeps the value just set.
    try {
        OfferService();
    } catch (const std::runtime_error& error) {
        TQ_LOG_ERROR(*this) << "DiagnosticNotification service not offered: " << error.what();
        return false;
    }
    status_ = OFFERED;
    return true;
}

bool DiagnosticNotificationServiceImpl::stop() {
    if (status_ != OFFERED) {
        return false;
    }
    StopOfferService();
    status_ = STOPPED;
    return true;
}

bool DiagnosticNotificationServiceImpl::shutdown() {
    if (status_ != INITIALIZED && status_ != STOPPED) {
        return false;
    }
    // The lists are kept here; the module drops the whole service right after shutdown.
    status_ = NOT_INITIALIZED;
    return true;
}

void DiagnosticNotificationServiceImpl::sendUpdate(const DiagnosticNotificationNotifications& lists) {
    notifications.Update(mapToExternal(lists));
}

datatypes::DT_notifications DiagnosticNotificationServiceImpl::mapToExternal(
    const DiagnosticNotificationNotifications& lists) {
    datatypes::DT_notifications result;
    result.reserve(lists.getLists().size());
    for (const auto& list : lists.getLists()) {
        datatypes::DT_notifications_struct external;
        // The list id maps straight to the wire enum: 0 active, 1 filtered, 2 history.
        external.listId = static_cast<datatypes::DT_DiagnosticNotification_notifications_listId>(list.listId);
        // An empty list never assigns notificationIds, which leaves that member as
        // default-constructed.
        if (!list.notifications.empty()) {
            std::vector<std::int32_t> ids;
            ids.reserve(list.notifications.size());
            for (const auto& notification : list.notifications) {
                // Each id is cast to the 32-bit wire type, in list order: ids 7 and then 3 give
                // [7, 3].
                ids.push_back(static_cast<std::int32_t>(notification.getId()));
            }
            external.notificationIds = std::move(ids);
        }
        result.push_back(std::move(external));
    }
    return result;
}

}  // namespace qev::dino
