/*
 * Declares the callbacks through which the core reports, per notification id, each stage of a
 * presentation to the trigger-notification module: its start, the marks of its show-time phases
 * and its end, along with confirmation and invalidation. Each call takes the transaction id of the
 * message being handled and returns a transaction id.
 */
#pragma once

#include <tq/TransactionId.h>

namespace qev {

/// Presentation results of one notification id, towards the trigger-notification module.
/// Called on the core thread; implementations queue and return at once.
class NotificationTriggerResultInterface {
public:
    // Virtual, so an implementation can be destroyed through this interface.
    virtual ~NotificationTriggerResultInterface() = default;
    virtual tq::TransactionId presentationInitialized(tq::TransactionId id, unsigned int notificationId) = 0;
    virtual tq::TransactionId presentationStarted(tq::TransactionId id, unsigned int notificationId) = 0;
    // The minimal, shortened and normal marks arrive as separate calls, one for each of the three
    // show-time phases a Notification carries.
    virtual tq::TransactionId minimalPresentationShowtimeReached(tq::TransactionId id, unsigned int notificationId) = 0;
    virtual tq::TransactionId shortenedPresentationShowtimeReached(tq::TransactionId id,
                                                                   unsigned int notificationId) = 0;
    virtual tq::TransactionId normalPresentationShowtimeReached(tq::TransactionId id, unsigned int notificationId) = 0;
    virtual tq::TransactionId presentationFinished(tq::TransactionId id, unsigned int notificationId) = 0;
    virtual tq::TransactionId presentationPostponed(tq::TransactionId id, unsigned int notificationId) = 0;
    virtual tq::TransactionId notificationConfirmed(tq::TransactionId id, unsigned int notificationId) = 0;
    virtual tq::TransactionId notificationInvalidated(tq::TransactionId id, unsigned int notificationId) = 0;
};

}  // namespace qev
