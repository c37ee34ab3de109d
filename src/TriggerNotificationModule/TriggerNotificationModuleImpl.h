#pragma once

#include "CoreModule/NotificationTriggerResultInterface.h"
#include "TriggerNotificationModule/MessageTypeTriggerNotification.h"
#include "TriggerNotificationModule/OVQInput.h"
#include "TriggerNotificationModule/PresentationStateAndConfirmation.h"
#include "TriggerNotificationModule/ProviderDelegate.h"
#include "TriggerNotificationModule/ProviderListener.h"
#include "TriggerNotificationModule/TriggerNotificationModuleInterface.h"
#include "TriggerNotificationModule/provider/Ovq.h"
#include "TriggerNotificationModule/provider/TriggerNotification.h"

#include <tq/RunnableModule.h>
#include <tq/StartAndForgetTimer.h>

#include <functional>
#include <memory>

namespace qev {

class ConditionMessageInterface;
class NotificationMapInterface;
class NotificationCreateMessage;
class NotificationDeleteMessage;
class NotificationInvalidatedMessage;
class ParameterUpdateMessage;
class PresentationStateChangedMessage;

/// The trigger module: owns the provider of the offered TriggerNotification service, turns the
/// clients' requests into switch-ons, switch-offs and parameter updates of the core, and writes
/// the core's presentation results back into the client's notification element.
///
/// Threads: the OVQInput operations run on the platform's method threads and the result
/// operations on the core's thread; both only read unchanging wiring, the caches (which lock
/// themselves) and enqueue. Everything else runs on the module thread. The module takes no lock
/// of its own; the provider delegate guards its pending deletions itself.
class TriggerNotificationModuleImpl final
    : public std::enable_shared_from_this<TriggerNotificationModuleImpl>,
      public tq::RunnableModule<TriggerNotificationModuleInterface, MessageTypeTriggerNotification>,
      public OVQInput,
      public NotificationTriggerResultInterface {
public:
    using Provider = kpx::services::ovq::triggernotification::provider::TriggerNotificationProvider;

    TriggerNotificationModuleImpl();
    ~TriggerNotificationModuleImpl() override;

    void setTransactionIdGenerator(std::shared_ptr<tq::TransactionIdGenerator> generator) override;
    void setTimerManager(std::shared_ptr<tq::TimerManagerBase> timerManager) override;
    /// Shares the module's ownership; throws std::bad_weak_ptr unless a shared pointer owns it.
    std::weak_ptr<NotificationTriggerResultInterface> getNotificationTriggerResultInterface() override;
    void setNotificationMapInterface(std::weak_ptr<NotificationMapInterface> triggerKeys) override;
    void setConditionMessageInterface(std::weak_ptr<ConditionMessageInterface> core) override;

    // OVQInput
    tq::TransactionId enqueCreateNotification(std::uint32_t notificationId) override;
    tq::TransactionId enqueCreateNotification(std::uint32_t notificationId,
                                              const std::vector<ParameterReference>& references) override;
    tq::TransactionId enqueDeleteNotification(const std::string& source, std::uint32_t internalId) override;
    tq::TransactionId enqueUpdateParameter(const ParameterReference& reference) override;
    ara::core::Future<std::uint32_t> checkNotificationValidity(const std::string& source,
                                                               std::uint32_t internalId) override;
    ara::core::Future<bool> checkParametersValidity(const std::vector<ParameterReference>& references) override;
    ara::core::Future<bool> checkParameterValidity(const ParameterReference& reference) override;
    void startCheckParameterReferenceTimer(std::uint32_t durationMs, const std::vector<tq::Uuid>& parameterIds) override;
    void startNotificationDeletionTimeoutTimer(std::uint32_t durationMs, tq::TransactionId requestTxnId,
                                               std::uint32_t notificationId) override;

    // NotificationTriggerResultInterface
    tq::TransactionId presentationInitialized(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId presentationStarted(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId minimalPresentationShowtimeReached(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId shortenedPresentationShowtimeReached(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId normalPresentationShowtimeReached(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId presentationFinished(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId presentationPostponed(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId notificationConfirmed(tq::TransactionId id, unsigned int notificationId) override;
    tq::TransactionId notificationInvalidated(tq::TransactionId id, unsigned int notificationId) override;

    /// The offered service; empty until initialised.
    Provider* provider() const { return provider_.get(); }
    /// The handler and validator of the provider's caches.
    ProviderDelegate& delegate() { return delegate_; }

protected:
    /// A logger, the core, the trigger map and the timer manager; the transaction id generator
    /// is optional.
    bool checkRequiredInterfaces() override;
    bool customInitialize() override;
    bool customReinitialize() override;
    bool customStart() override;
    bool customStop() override;
    bool processMessage(tq::Message<MessageTypeTriggerNotification>& message) override;

private:
    void createProvider();
    void processCreateNotification(const NotificationCreateMessage& message);
    void processDeleteNotification(const NotificationDeleteMessage& message);
    void processUpdateParameter(const ParameterUpdateMessage& message);
    void processChangedPresentationState(const PresentationStateChangedMessage& message);
    void processNotificationIsInvalid(const NotificationInvalidatedMessage& message);
    kpx::services::ovq::internal::datatypes::UUID getUUIDfromNotificationID(std::uint32_t notificationId) const;
    using ParameterElements = std::vector<std::shared_ptr<kpx::services::ovq::triggernotification::provider::Parameter>>;
    /// A snapshot of the Parameters cache; empty when there is none to read.
    ParameterElements parameterElements() const;
    bool processCheckParameterValidity(const ParameterReference& reference, const ParameterElements& elements) const;
    std::shared_ptr<ConditionMessageInterface> lockCore() const;
    /// A fresh id of the generator, or the invalid id when none was set.
    tq::TransactionId nextTransactionId() const;
    void startExpiryTimer(tq::StartAndForgetTimer& timer, std::uint32_t durationMs,
                          std::function<MessagePtr()> makeMessage);
    tq::TransactionId enqueueResult(tq::TransactionId id, unsigned int notificationId,
                                    PresentationStateAndConfirmation state);

    kpx::services::ovq::internal::datatypes::Ovq& ovq_;
    kpx::services::ovq::internal::datatypes::ProviderFactory<kpx::services::ovq::internal::datatypes::kDefaultThreadModel>&
        providerFactory_;
    std::shared_ptr<tq::TimerManagerBase> timerManager_;
    tq::StartAndForgetTimer checkParamRefTimer_;
    tq::StartAndForgetTimer deletionTimeoutTimer_;
    ProviderListener listener_;
    // Declared before the provider, so that the provider and its caches go first.
    ProviderDelegate delegate_;
    std::unique_ptr<Provider> provider_;
    const std::uint16_t serviceId_ = 0x6059;
    std::weak_ptr<ConditionMessageInterface> core_;
    std::weak_ptr<NotificationMapInterface> triggerMap_;
    std::shared_ptr<tq::TransactionIdGenerator> generator_;
};

}  // namespace qev
