/*
 * Declares the handle over an ElementCache. It offers builders that create, update and remove
 * elements, snapshot reads, owner lookup, subscription-record bookkeeping and the per-client
 * event-group slots. Traits supply every element, record, builder and hook type, so this one
 * template serves each resource that instantiates it.
 */
#pragma once

// The public face of an element cache: owns one ElementCache and forwards every operation to
// it. Movable (the Impl passes over), not copyable. Thread safety is the Impl's.

#include "TriggerNotificationModule/provider/detail/ElementCache.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kpx::services::ovq::triggernotification::provider::detail {

template <class Traits>
class CacheHandle {
public:
    using Impl = ElementCache<Traits>;
    using UUID = internal::datatypes::UUID;
    using Element = typename Traits::Element;
    using Handler = typename Traits::Handler;
    using Validator = typename Traits::Validator;
    using SubscriptionRecord = typename Traits::SubscriptionRecord;
    using CacheResult = typename Impl::CacheResult;

    // Creates its own ElementCache on the given skeleton; the cache keeps a pointer to the logger,
    // so the logger must outlive it.
    CacheHandle(std::shared_ptr<TriggerNotificationSkeleton> skeleton, internal::datatypes::IOvqLogger& logger);
    CacheHandle(CacheHandle&&) noexcept;
    CacheHandle& operator=(CacheHandle&&) noexcept;
    CacheHandle(const CacheHandle&) = delete;
    CacheHandle& operator=(const CacheHandle&) = delete;
    virtual ~CacheHandle();

    const std::uint16_t& serviceId() const;
    const std::uint16_t& instanceId() const;
    const std::uint16_t& resourceId() const;
    // Only pointers are kept: the handler and validator must outlive the cache, and both must be
    // set before the provider's start() succeeds.
    void setResourceHandler(Handler& handler);
    void setResourceSubscriptionValidator(Validator& validator);
    Handler* handler() const;
    Validator* validator() const;
    internal::datatypes::IOvqLogger* getLogger() const;

    typename Traits::Initializer prepareInitializer();
    typename Traits::Initializer prepareInitializer(const UUID& key);
    // The shared pointer is taken by reference; an empty target throws "invalid target".
    typename Traits::Updater prepareUpdater(std::shared_ptr<Element>& target);
    typename Traits::Remover prepareRemover(const UUID& key);
    typename Traits::Remover prepareRemover(const std::vector<UUID>& keys);
    CacheResult getElements() const;
    CacheResult getByKey(const UUID& key) const;
    CacheResult getByKeys(const std::vector<UUID>& keys) const;
    std::size_t size() const;
    // Returns no value when the key is absent, so a missing element can be told apart from a
    // stored one.
    std::optional<std::string> ownerOf(const UUID& key) const;

    void addResourceWideRecord(const SubscriptionRecord& record);
    void addElementWideRecord(const SubscriptionRecord& record);
    bool removeResourceWideRecord(const SubscriptionRecord& record);
    bool removeElementWideRecord(const SubscriptionRecord& record);
    std::size_t removeElementWideRecordByKey(const UUID& key);
    bool needToTriggerResourceEvent() const;
    std::size_t subscriptionRecordCount() const;
    // Returns 0 when all ten groups belong to other clients and each is used by some element-wide
    // record.
    std::uint8_t getAndMAybeAllocateEventGroupForClient(const UUID& clientId);

    /// The Impl, for the provider layer's own use (configured(), the send operations).
    Impl& impl() const;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kpx::services::ovq::triggernotification::provider::detail
