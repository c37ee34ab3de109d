#pragma once

#include <string>

namespace qev {

/// Trigger keys of other applications. Answers on the caller's thread; safe from any
/// thread once the configuration is loaded.
class NotificationMapInterface {
public:
    virtual ~NotificationMapInterface() = default;
    /// The notification id of the key "<source>|<code>" (exact bytes), or 0xFFFFFFFF.
    virtual unsigned mapNotificationId(std::string source, unsigned code) = 0;
    /// True when some trigger key maps to the id.
    virtual bool isPartOfTriggerNotification(unsigned id) = 0;
};

}  // namespace qev
