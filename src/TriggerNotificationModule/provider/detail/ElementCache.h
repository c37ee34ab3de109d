#pragma once

// The one design behind both element caches (the Impl of NotificationsCache and of
// ParametersCache): the element map, read as snapshot handles and changed through builders,
// the hooks of the service surface, and the subscription records with the unicast event-group
// slots of the resource. Traits name the resource's types, ids and events.
//
// Each stored element keeps the identity of the application that created it (its owner, given
// to the initializer), which the service surface asks before a client changes or deletes it.
//
// Threads: the platform's method threads and the trigger module's thread call everything
// concurrently. elementsMutex_ guards elements_; recordsMutex_ guards resourceWide_,
// elementWide_ and slots_. Neither is held together with the other, while an event is sent,
// or while foreign code runs. The hooks are atomics (set once before the service is offered);
// the skeleton pointer and the logger never change.

#include "TriggerNotificationModule/provider/IOvqLogger.h"
#include "TriggerNotificationModule/provider/KeyResult.h"
#include "TriggerNotificationModule/provider/OperationStatus.h"
#include "TriggerNotificationModule/provider/Result.h"
#include "TriggerNotificationModule/provider/UUID.h"

#include <kpx/services/triggernotification/TriggerNotificationSkeleton.h>

#include <ThreadSafety/Mutex.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kpx::services::ovq::triggernotification::provider::detail {

using services::triggernotification::skeleton::TriggerNotificationSkeleton;

template <class Traits>
class ElementCache final {
public:
    using UUID = internal::datatypes::UUID;
    using Cache = typename Traits::Cache;
    using Record = typename Traits::Record;
    using Element = typename Traits::Element;
    using Initializer = typename Traits::Initializer;
    using Updater = typename Traits::Updater;
    using Remover = typename Traits::Remover;
    using SubscriptionRecord = typename Traits::SubscriptionRecord;
    using Handler = typename Traits::Handler;
    using Validator = typename Traits::Validator;
    using CacheResult = internal::datatypes::Result<Cache>;

    /// Event group slots are 1 to 10; slot 0 is never used.
    static constexpr std::size_t kGroupSlots = 11;

    ElementCache(std::shared_ptr<TriggerNotificationSkeleton> skeleton, internal::datatypes::IOvqLogger& logger);

    const std::uint16_t& serviceId() const noexcept;
    const std::uint16_t& instanceId() const noexcept { return instanceId_; }
    const std::uint16_t& resourceId() const noexcept;

    void setResourceHandler(Handler& handler) { handler_.store(&handler); }
    void setResourceSubscriptionValidator(Validator& validator) { validator_.store(&validator); }
    Handler* handler() const { return handler_.load(); }
    Validator* validator() const { return validator_.load(); }
    /// Both hooks set.
    bool configured() const { return handler() != nullptr && validator() != nullptr; }
    internal::datatypes::IOvqLogger* getLogger() const { return logger_; }

    // --- builders (they keep a plain pointer to this cache and must not outlive it) ---
    Initializer prepareInitializer();
    Initializer prepareInitializer(const UUID& key);
    /// Throws "OVQ runtime_error: invalid target" for an empty target.
    Updater prepareUpdater(std::shared_ptr<Element>& target);
    Remover prepareRemover(const UUID& key);
    Remover prepareRemover(const std::vector<UUID>& keys);

    // --- reads: snapshot copies in key order ---
    CacheResult getElements() const;
    CacheResult getByKey(const UUID& key) const;
    CacheResult getByKeys(const std::vector<UUID>& keys) const;
    /// How many elements are stored, without copying them.
    std::size_t size() const;
    /// The application that created the element; none when no element has the key.
    std::optional<std::string> ownerOf(const UUID& key) const;

    // --- what the builders' apply does ---
    internal::datatypes::KeyResult<Cache> insertElement(const Record& record, const std::string& owner);
    internal::datatypes::OperationStatus replaceElement(const Record& record);
    internal::datatypes::OperationStatus removeElements(const std::vector<UUID>& keys);

    // --- subscriptions ---
    void addResourceWideRecord(const SubscriptionRecord& record);
    void addElementWideRecord(const SubscriptionRecord& record);
    bool removeResourceWideRecord(const SubscriptionRecord& record);
    bool removeElementWideRecord(const SubscriptionRecord& record);
    std::size_t removeElementWideRecordByKey(const UUID& key);
    bool needToTriggerResourceEvent() const;
    std::vector<SubscriptionRecord> needToTriggerElementEvent(const UUID& key) const;
    /// Resource-wide and element-wide records together.
    std::size_t subscriptionRecordCount() const;
    /// The client's unicast event group 1 to 10, given now if need be; 0 when none can be.
    std::uint8_t getAndMAybeAllocateEventGroupForClient(const UUID& clientId);
    void notifyElement(SubscriptionRecord record);
    void notifyResource();

private:
    struct Stored {
        Record record;
        std::string owner;
    };

    std::shared_ptr<Element> snapshot(const Record& record) const;

    const std::unique_ptr<qev::Mutex> elementsMutex_ = std::make_unique<qev::Mutex>();
    const std::unique_ptr<qev::Mutex> recordsMutex_ = std::make_unique<qev::Mutex>();
    const std::uint16_t instanceId_;
    const std::shared_ptr<TriggerNotificationSkeleton> skeleton_;
    std::map<UUID, Stored> elements_ QEV_GUARDED_BY(*elementsMutex_);
    std::atomic<Handler*> handler_{nullptr};
    std::atomic<Validator*> validator_{nullptr};
    std::multimap<UUID, SubscriptionRecord> resourceWide_ QEV_GUARDED_BY(*recordsMutex_);  // by client id
    std::multimap<UUID, SubscriptionRecord> elementWide_ QEV_GUARDED_BY(*recordsMutex_);   // by element key
    std::array<UUID, kGroupSlots> slots_ QEV_GUARDED_BY(*recordsMutex_){};
    internal::datatypes::IOvqLogger* const logger_;
};

}  // namespace kpx::services::ovq::triggernotification::provider::detail
