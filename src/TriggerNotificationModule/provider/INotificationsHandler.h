#pragma once

// The application's answers to the Notifications requests of the offered service. The service
// methods call it on the platform's method threads; the cache only stores it.

#include "TriggerNotificationModule/provider/KeyResult.h"
#include "TriggerNotificationModule/provider/NotificationsCache.h"
#include "TriggerNotificationModule/provider/OperationStatus.h"
#include "TriggerNotificationModule/provider/Result.h"

#include <ara/core/future.h>
#include <ara/core/promise.h>
#include <kpx/services/triggernotification/TriggerNotificationSkeleton.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kpx::services::ovq::triggernotification::provider {

class NotificationsInitializer;
class NotificationsRemover;
class NotificationsUpdater;

class INotificationsHandler {
public:
    using UUID = internal::datatypes::UUID;
    using CacheResult = internal::datatypes::Result<NotificationsCache>;
    /// The answer of the service method that deletes a notification element.
    using DeleteOutput = services::triggernotification::skeleton::MethodOutput<std::uint16_t>;

    virtual ~INotificationsHandler() = default;
    virtual ara::core::Future<CacheResult> handleGetRequest(NotificationsCache& cache) = 0;
    virtual ara::core::Future<CacheResult> handleGetRequest(NotificationsCache& cache, const UUID& key) = 0;
    virtual ara::core::Future<CacheResult> handleGetRequest(NotificationsCache& cache, const std::vector<UUID>& keys) = 0;
    virtual ara::core::Future<CacheResult> handleGetRequest(NotificationsCache& cache, const std::string& name) = 0;
    virtual ara::core::Future<internal::datatypes::OperationStatus> handleSetRequest(NotificationsCache& cache,
                                                                                    NotificationsUpdater& updater) = 0;
    virtual ara::core::Future<internal::datatypes::KeyResult<NotificationsCache>> handleCreateRequest(
        NotificationsCache& cache, NotificationsInitializer initializer) = 0;
    /// Answers through the promise, at once or later from another thread.
    virtual void handleDeleteRequest(NotificationsCache& cache, NotificationsRemover remover,
                                     ara::core::Promise<DeleteOutput> promise) = 0;
};

}  // namespace kpx::services::ovq::triggernotification::provider
