#pragma once

#include "PersistencyModule/NotificationMapInterface.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace qev::testing {

/// A trigger map with the keys a test gives it: (source, code) to notification id, 0xFFFFFFFF
/// for every other key. Filled before it is shared; read-only afterwards.
class FixedNotificationMap final : public NotificationMapInterface {
public:
    void add(std::string source, unsigned code, unsigned notificationId) {
        keys_[{std::move(source), code}] = notificationId;
    }
    unsigned mapNotificationId(std::string source, unsigned code) override {
        auto found = keys_.find({std::move(source), code});
        return found == keys_.end() ? 0xFFFFFFFF : found->second;
    }
    bool isPartOfTriggerNotification(unsigned id) override {
        for (const auto& entry : keys_) {
            if (entry.second == id) {
                return true;
            }
        }
        return false;
    }

private:
    std::map<std::pair<std::string, unsigned>, unsigned> keys_;
};

}  // namespace qev::testing
