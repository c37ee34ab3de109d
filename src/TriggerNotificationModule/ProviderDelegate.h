#pragma once

#include "TriggerNotificationModule/provider/INotificationsHandler.h"
#include "TriggerNotificationModule/provider/INotificationsSubscriptionValidator.h"
#include "TriggerNotificationModule/provider/IParametersHandler.h"
#include "TriggerNotificationModule/provider/IParametersSubscriptionValidator.h"
#include "TriggerNotificationModule/provider/NotificationsRemover.h"

#include <ThreadSafety/Mutex.h>
#include <ara/core/promise.h>
#include <tq/TransactionId.h>
#include <tq/Uuid.h>
#include <tq/log/HasLogger.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace qev {

class OVQInput;

/// The application side of the TriggerNotification service's two element caches: decides every
/// client request on the Notifications and Parameters resources (create, set, delete, get and
/// the subscription checks) and answers it with a result code. What it needs of the rest of the
/// system (catalogue mapping, parameter checks, the requests to the core, the two timers) goes
/// through the trigger module's OVQInput. A notification deletion is answered later, when the
/// core has switched the notification off or the deletion timed out.
///
/// Outside input cannot grow it without bound: each cache holds at most MAX_ELEMENTS_PER_CACHE
/// elements, at most MAX_PENDING_DELETIONS deletions wait for the core, and at most
/// MAX_PARAMETER_CHECKS parameter-reference checks are outstanding; a request beyond a cap is
/// refused with 409 and a warning.
///
/// Threads: the handlers and validators run on the platform's method threads;
/// processResponseDeleteRequest, processDeleteParameter and stop on the trigger module's thread;
/// setOvqInput, setLogger and serve during the module's initialisation, before the service is
/// offered. pendingMutex_ guards pendingDeletions_; referenceMutex_ serialises the creation of
/// notification elements against the deletion of parameter elements (so the check that a
/// parameter is referenced and its deletion are one step). The delegate never holds
/// both. Under either it calls only the trigger module's OVQInput (which answers at once or
/// enqueues) and the caches' builders (which take the caches' own locks and send events).
class ProviderDelegate final
    : public kpx::services::ovq::triggernotification::provider::INotificationsHandler,
      public kpx::services::ovq::triggernotification::provider::INotificationsSubscriptionValidator,
      public kpx::services::ovq::triggernotification::provider::IParametersHandler,
      public kpx::services::ovq::triggernotification::provider::IParametersSubscriptionValidator,
      public tq::log::HasLogger {
public:
    using NotificationsCache = kpx::services::ovq::triggernotification::provider::NotificationsCache;
    using ParametersCache = kpx::services::ovq::triggernotification::provider::ParametersCache;
    using NotificationsInitializer = kpx::services::ovq::triggernotification::provider::NotificationsInitializer;
    using NotificationsUpdater = kpx::services::ovq::triggernotification::provider::NotificationsUpdater;
    using NotificationsRemover = kpx::services::ovq::triggernotification::provider::NotificationsRemover;
    using ParametersInitializer = kpx::services::ovq::triggernotification::provider::ParametersInitializer;
    using ParametersUpdater = kpx::services::ovq::triggernotification::provider::ParametersUpdater;
    using ParametersRemover = kpx::services::ovq::triggernotification::provider::ParametersRemover;
    using UUID = kpx::services::ovq::internal::datatypes::UUID;
    using OperationStatus = kpx::services::ovq::internal::datatypes::OperationStatus;
    using SubscriptionStatus = kpx::services::ovq::internal::datatypes::SubscriptionStatus;
    template <class Cache>
    using KeyResult = kpx::services::ovq::internal::datatypes::KeyResult<Cache>;
    using NotificationsResult = INotificationsHandler::CacheResult;
    using ParametersResult = IParametersHandler::CacheResult;

    static constexpr std::size_t MAX_ELEMENTS_PER_CACHE = 4096;
    static constexpr std::size_t MAX_PENDING_DELETIONS = 1024;
    static constexpr std::size_t MAX_PARAMETER_CHECKS = 8192;

    ProviderDelegate();
    ~ProviderDelegate() override;
    ProviderDelegate(const ProviderDelegate&) = delete;
    ProviderDelegate& operator=(const ProviderDelegate&) = delete;

    // --- called by the trigger module ---
    void setOvqInput(std::weak_ptr<OVQInput> ovqInput);
    /// Becomes the handler and subscription validator of both caches of a (new) provider; no
    /// parameter-reference check of earlier caches is outstanding afterwards. The caches must
    /// outlive the delegate's use of them (until the next serve, or the end of the service).
    void serve(NotificationsCache& notifications, ParametersCache& parameters);
    /// Answers every pending deletion 500 and forgets it; true.
    bool stop();
    /// Settles the pending deletions of the request; true when one was applied successfully.
    bool processResponseDeleteRequest(tq::TransactionId requestTxnId, bool isTimeout);
    /// Deletes the listed parameters that no notification element references; true.
    bool processDeleteParameter(NotificationsCache& notifications, ParametersCache& parameters,
                                std::vector<tq::Uuid> parameterIds);

    // --- Notifications ---
    ara::core::Future<NotificationsResult> handleGetRequest(NotificationsCache& cache) override;
    ara::core::Future<NotificationsResult> handleGetRequest(NotificationsCache& cache, const UUID& key) override;
    ara::core::Future<NotificationsResult> handleGetRequest(NotificationsCache& cache,
                                                            const std::vector<UUID>& keys) override;
    /// Notification elements have no name: 404, always.
    ara::core::Future<NotificationsResult> handleGetRequest(NotificationsCache& cache, const std::string& name) override;
    /// A client never changes a notification element: 403, always.
    ara::core::Future<OperationStatus> handleSetRequest(NotificationsCache& cache, NotificationsUpdater& updater) override;
    ara::core::Future<KeyResult<NotificationsCache>> handleCreateRequest(NotificationsCache& cache,
                                                                         NotificationsInitializer initializer) override;
    void handleDeleteRequest(NotificationsCache& cache, NotificationsRemover remover,
                             ara::core::Promise<DeleteOutput> promise) override;
    ara::core::Future<SubscriptionStatus> validateSubscription(NotificationsCache& cache, const UUID& key) override;
    ara::core::Future<SubscriptionStatus> validateSubscription(NotificationsCache& cache) override;

    // --- Parameters ---
    ara::core::Future<ParametersResult> handleGetRequest(ParametersCache& cache) override;
    ara::core::Future<ParametersResult> handleGetRequest(ParametersCache& cache, const std::string& name) override;
    ara::core::Future<ParametersResult> handleGetRequest(ParametersCache& cache, const UUID& key) override;
    ara::core::Future<ParametersResult> handleGetRequest(ParametersCache& cache, const std::vector<UUID>& keys) override;
    ara::core::Future<OperationStatus> handleSetRequest(ParametersCache& cache, ParametersUpdater& updater) override;
    ara::core::Future<KeyResult<ParametersCache>> handleCreateRequest(ParametersCache& cache,
                                                                      ParametersInitializer initializer) override;
    /// A parameter that a notification element references is not deleted: 409.
    ara::core::Future<OperationStatus> handleDeleteRequest(ParametersCache& cache, ParametersRemover remover) override;
    ara::core::Future<SubscriptionStatus> validateSubscription(ParametersCache& cache, const UUID& key) override;
    ara::core::Future<SubscriptionStatus> validateSubscription(ParametersCache& cache) override;

private:
    /// A notification deletion waiting for the core's answer or its time-out.
    struct PendingDeletion {
        tq::TransactionId requestTxnId;
        ara::core::Promise<DeleteOutput> promise;
        std::shared_ptr<NotificationsRemover> remover;
        std::vector<tq::Uuid> parameterIds;
    };

    std::shared_ptr<OVQInput> lockOvqInput() const;
    /// Takes one of the MAX_PARAMETER_CHECKS places; false when all are taken.
    bool reserveParameterCheck();
    void releaseParameterCheck();
    /// Starts the check of the parameters on a place taken before.
    void startParameterCheck(OVQInput& ovqInput, const std::vector<tq::Uuid>& parameterIds);
    /// Starts a check when a place is free; otherwise the parameters stay until a client
    /// deletes them, with a warning.
    void startParameterCheckIfPossible(OVQInput& ovqInput, const std::vector<tq::Uuid>& parameterIds);
    template <class Cache>
    static ara::core::Future<SubscriptionStatus> elementSubscription(Cache& cache, const UUID& key);

    const std::uint32_t parameterReferenceCheckDelayMs_ = 10000;
    const std::uint32_t notificationDeletionTimeoutMs_ = 10000;
    std::weak_ptr<OVQInput> ovqInput_;
    qev::Mutex pendingMutex_;
    std::list<PendingDeletion> pendingDeletions_ QEV_GUARDED_BY(pendingMutex_);
    qev::Mutex referenceMutex_;
    std::atomic<std::size_t> parameterChecks_{0};
    std::atomic<NotificationsCache*> notifications_{nullptr};
};

}  // namespace qev
