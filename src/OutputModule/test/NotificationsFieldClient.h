#pragma once

// A client of the offered DiagnosticNotification service, for tests: reads the field
// `notifications` through its getter and records every value its change notification sends.

#include "OutputModule/DiagnosticNotification/DiagnosticNotificationServiceFactoryImpl.h"

#include <ara/com/testing/SkeletonClient.h>
#include <kpx/services/diagnosticnotification/DiagnosticNotificationSkeleton.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace qev::dino::testing {

class NotificationsFieldClient final {
public:
    using Skeleton = kpx::services::diagnosticnotification::skeleton::DiagnosticNotificationSkeleton;
    using Value = kpx::services::diagnosticnotification::datatypes::DT_notifications;

    /// The value with lists 0, 1 and 2 holding these ids; an empty list's ids are absent.
    static Value lists(const std::vector<std::int32_t>& active, const std::vector<std::int32_t>& filtered,
                       const std::vector<std::int32_t>& history) {
        using kpx::services::diagnosticnotification::datatypes::DT_DiagnosticNotification_notifications_listId;
        Value value;
        std::uint32_t listId = 0;
        for (const auto* ids : {&active, &filtered, &history}) {
            value.emplace_back();
            value.back().listId = static_cast<DT_DiagnosticNotification_notifications_listId>(listId++);
            if (!ids->empty()) {
                value.back().notificationIds = *ids;
            }
        }
        return value;
    }

    bool offered() const { return client_.offered(); }
    /// Throws std::runtime_error when the service is not offered.
    Value get() { return client_.get(&Skeleton::notifications).get(); }

    /// From now on every sent value is recorded; false when the service is not offered.
    bool subscribe() {
        return client_.subscribe(&Skeleton::notifications, std::function<void(const Value&)>([record = record_](
                                                                                                const Value& value) {
            std::lock_guard<std::mutex> lock(record->mutex);
            record->values.push_back(value);
            record->arrived.notify_all();
        }));
    }

    /// The values sent since subscribe, once there are at least count (or the deadline passed).
    std::vector<Value> updates(std::size_t count) {
        std::unique_lock<std::mutex> lock(record_->mutex);
        record_->arrived.wait_for(lock, std::chrono::seconds(10), [&] { return record_->values.size() >= count; });
        return record_->values;
    }

private:
    struct Record {
        std::mutex mutex;
        std::condition_variable arrived;
        std::vector<Value> values;
    };

    ara::com::testing::SkeletonClient<Skeleton> client_{
        Skeleton::kServiceName, ara::com::InstanceIdentifier(DiagnosticNotificationServiceFactoryImpl::INSTANCE_SPECIFIER)};
    // The observer outlives the client for as long as the skeleton lives.
    std::shared_ptr<Record> record_ = std::make_shared<Record>();
};

}  // namespace qev::dino::testing
