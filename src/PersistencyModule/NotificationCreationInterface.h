#pragma once

#include "CoreModule/Notification.h"

namespace qev {

/// The catalogue as the core sees it. Answers on the caller's thread; safe from any thread.
class NotificationCreationInterface {
public:
    virtual ~NotificationCreationInterface() = default;
    /// Fills the record with the catalogue entry of the id and returns true; for an id
    /// without an entry sets only the record's id to 0xFFFFFFFF and returns false.
    virtual bool getNotification(unsigned id, Notification& notification) = 0;
};

}  // namespace qev
