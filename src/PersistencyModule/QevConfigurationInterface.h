#pragma once

#include <string>
#include <vector>

namespace qev {

/// Permanent deactivations and the channel type names. Answers on the caller's thread;
/// safe from any thread once the configuration is loaded.
class QevConfigurationInterface {
public:
    virtual ~QevConfigurationInterface() = default;
    /// True when the core must never show this notification.
    virtual bool checkIfNotificationIsPermanentlyDeactivated(unsigned id) = 0;
    /// The channel types the displays can offer, in their fixed order (a copy).
    virtual std::vector<std::string> getSupportedChannelTypeNames() = 0;
};

}  // namespace qev
