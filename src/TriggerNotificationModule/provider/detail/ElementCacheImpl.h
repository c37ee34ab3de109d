/*
 * Defines the element cache. Reads build new Element snapshots under elementsMutex_. Changes
 * update the map under that lock, and only after releasing it look up subscribers and send events.
 * Subscription records and group slots are kept under recordsMutex_. Inserts and removals send the
 * whole element list on the multicast event when any resource-wide record exists. A replacement
 * sends the changed element to each element-wide subscriber of its key, on that subscriber's
 * unicast group.
 */
#pragma once

#include <ThreadSafety/Mutex.h>

// Template bodies of ElementCache; included only where a cache instantiates it.

#include "TriggerNotificationModule/provider/ServiceIdentity.h"
#include "TriggerNotificationModule/provider/detail/ElementCache.h"
#include "TriggerNotificationModule/provider/detail/HandleError.h"

#include <algorithm>
#include <utility>

namespace kpx::services::ovq::triggernotification::provider::detail {

template <class Traits>
ElementCache<Traits>::ElementCache(std::shared_ptr<TriggerNotificationSkeleton> skeleton,
                                   internal::datatypes::IOvqLogger& logger)
    : instanceId_(kTriggerNotificationInstanceId), skeleton_(std::move(skeleton)), logger_(&logger) {}

template <class Traits>
const std::uint16_t& ElementCache<Traits>::serviceId() const noexcept {
    static constexpr std::uint16_t id = kTriggerNotificationServiceId;
    return id;
}

template <class Traits>
const std::uint16_t& ElementCache<Traits>::resourceId() const noexcept {
    static constexpr std::uint16_t id = Traits::kResourceId;
    return id;
}

// --- builders ---

template <class Traits>
typename Traits::Initializer ElementCache<Traits>::prepareInitializer() {
    return Initializer(*this, Record());
}

template <class Traits>
typename Traits::Initializer ElementCache<Traits>::prepareInitializer(const UUID& key) {
    return Initializer(*this, Record(key));
}

template <class Traits>
typename Traits::Updater ElementCache<Traits>::prepareUpdater(std::shared_ptr<Element>& target) {
    if (!target) {
        throwOvqError("invalid target");
    }
    return Updater(*this, target);
}

template <class Traits>
typename Traits::Remover ElementCache<Traits>::prepareRemover(const UUID& key) {
    return Remover(*this, std::vector<UUID>{key});
}

template <class Traits>
typename Traits::Remover ElementCache<Traits>::prepareRemover(const std::vector<UUID>& keys) {
    return Remover(*this, keys);
}

// --- reads ---

template <class Traits>
std::shared_ptr<typename Traits::Element> ElementCache<Traits>::snapshot(const Record& record) const {
    // Each call makes a new Element from the record and a non-const pointer to this cache, which
    // const_cast supplies from inside the const reads.
    return std::make_shared<Element>(record, const_cast<ElementCache*>(this));
}

template <class Traits>
typename ElementCache<Traits>::CacheResult ElementCache<Traits>::getElements() const {
    CacheResult result;
    // The lock is held across the whole copy, so the result reflects one state of the map even
    // while other threads insert or remove.
    qev::MutexLock lock(*elementsMutex_);
    result.elements.reserve(elements_.size());
    for (const auto& entry : elements_) {
        result.elements.push_back(snapshot(entry.second.record));
    }
    return result;
}

template <class Traits>
typename ElementCache<Traits>::CacheResult ElementCache<Traits>::getByKey(const UUID& key) const {
    return getByKeys({key});
}

template <class Traits>
typename ElementCache<Traits>::CacheResult ElementCache<Traits>::getByKeys(const std::vector<UUID>& keys) const {
    CacheResult result;
    qev::MutexLock lock(*elementsMutex_);
    // All or nothing: at the first missing key the partial result is dropped and 404 is returned.
    // For example, keys {A, B} with only A stored give 404 and no elements.
    for (const auto& key : keys) {
        const auto stored = elements_.find(key);
        if (stored == elements_.end()) {
            return CacheResult{404, {}};
        }
        result.elements.push_back(snapshot(stored->second.record));
    }
    return result;
}

template <class Traits>
std::size_t ElementCache<Traits>::size() const {
    qev::MutexLock lock(*elementsMutex_);
    return elements_.size();
}

template <class Traits>
std::optional<std::string> ElementCache<Traits>::ownerOf(const UUID& key) const {
    qev::MutexLock lock(*elementsMutex_);
    const auto stored = elements_.find(key);
    if (stored == elements_.end()) {
        return std::nullopt;
    }
    return stored->second.owner;
}

// --- changes ---

template <class Traits>
internal::datatypes::KeyResult<typename Traits::Cache> ElementCache<Traits>::insertElement(const Record& record,
                                                                                       const std::string& owner) {
    {
        qev::MutexLock lock(*elementsMutex_);
        // emplace leaves an existing entry untouched, so a duplicate id gives 409 and neither the
        // stored record nor its owner changes.
        if (!elements_.emplace(record.id, Stored{record, owner}).second) {
            return {409, std::nullopt};
        }
    }
    // Sent after the lock is released, because notifyResource reads the map again through
    // getElements, which takes elementsMutex_ itself.
    notifyResource();
    return {0, record.id};
}

template <class Traits>
internal::datatypes::OperationStatus ElementCache<Traits>::replaceElement(const Record& record) {
    {
        qev::MutexLock lock(*elementsMutex_);
        auto stored = elements_.find(record.id);
        if (stored == elements_.end()) {
            return {404};
        }
        // Only the record is replaced; the owner recorded at insertion stays.
        stored->second.record = record;
    }
    // Subscribers are copied out under recordsMutex_ and notified afterwards, so no lock is held
    // while the events are sent.
    for (auto& subscription : needToTriggerElementEvent(record.id)) {
        notifyElement(std::move(subscription));
    }
    return {0};
}

template <class Traits>
internal::datatypes::OperationStatus ElementCache<Traits>::removeElements(const std::vector<UUID>& keys) {
    // An empty key list throws before any lock is taken.
    if (keys.empty()) {
        throwOvqError("empty operation");
    }
    std::vector<UUID> erased;
    bool someMissing = false;
    {
        qev::MutexLock lock(*elementsMutex_);
        for (const auto& key : keys) {
            // A missing key does not stop the rest. For example, {A, X} with only A stored erases
            // A and marks X as missing.
            if (elements_.erase(key) > 0) {
                erased.push_back(key);
            } else {
                someMissing = true;
            }
        }
    }
    // Element-wide records of erased keys are dropped only after the element lock is released,
    // since the two mutexes are never held together.
    for (const auto& key : erased) {
        removeElementWideRecordByKey(key);
    }
    if (!erased.empty()) {
        notifyResource();
    }
    // Missing keys become 404 only when the traits ask for it; otherwise the status is 0, even if
    // nothing was erased.
    return {static_cast<std::uint16_t>(someMissing && Traits::kAbsentKeyOnRemoveIsNotFound ? 404 : 0)};
}

// --- subscriptions ---

template <class Traits>
void ElementCache<Traits>::addResourceWideRecord(const SubscriptionRecord& record) {
    qev::MutexLock lock(*recordsMutex_);
    // The map is a multimap keyed by client id, so one client may hold several resource-wide
    // records, told apart by subscription id.
    resourceWide_.emplace(record.getClientId(), record);
}

template <class Traits>
void ElementCache<Traits>::addElementWideRecord(const SubscriptionRecord& record) {
    qev::MutexLock lock(*recordsMutex_);
    elementWide_.emplace(record.elementKey(), record);
}

/// Erases the records in [first, last) that match; whether it erased any.
template <class Map, class Matches>
bool eraseMatching(Map& records, typename Map::iterator first, typename Map::iterator last, Matches&& matches) {
    bool erased = false;
    while (first != last) {
        if (matches(first->second)) {
            first = records.erase(first);
            erased = true;
        } else {
            ++first;
        }
    }
    return erased;
}

template <class Traits>
bool ElementCache<Traits>::removeResourceWideRecord(const SubscriptionRecord& record) {
    qev::MutexLock lock(*recordsMutex_);
    // Only the records of the same client are scanned; every one of them with the same
    // subscription id is erased.
    auto [first, last] = resourceWide_.equal_range(record.getClientId());
    return eraseMatching(resourceWide_, first, last, [&](const SubscriptionRecord& stored) {
        return stored.getSubscriptionId() == record.getSubscriptionId();
    });
}

template <class Traits>
bool ElementCache<Traits>::removeElementWideRecord(const SubscriptionRecord& record) {
    qev::MutexLock lock(*recordsMutex_);
    // This map is keyed by element, not by client, so the whole map is scanned. Every record with
    // the same client and subscription id is erased, on any element.
    return eraseMatching(elementWide_, elementWide_.begin(), elementWide_.end(), [&](const SubscriptionRecord& stored) {
        return stored.getClientId() == record.getClientId() && stored.getSubscriptionId() == record.getSubscriptionId();
    });
}

template <class Traits>
std::size_t ElementCache<Traits>::removeElementWideRecordByKey(const UUID& key) {
    qev::MutexLock lock(*recordsMutex_);
    return elementWide_.erase(key);
}

template <class Traits>
bool ElementCache<Traits>::needToTriggerResourceEvent() const {
    qev::MutexLock lock(*recordsMutex_);
    return !resourceWide_.empty();
}

template <class Traits>
std::size_t ElementCache<Traits>::subscriptionRecordCount() const {
    qev::MutexLock lock(*recordsMutex_);
    return resourceWide_.size() + elementWide_.size();
}

template <class Traits>
std::vector<typename Traits::SubscriptionRecord> ElementCache<Traits>::needToTriggerElementEvent(
    const UUID& key) const {
    qev::MutexLock lock(*recordsMutex_);
    std::vector<SubscriptionRecord> records;
    auto [first, last] = elementWide_.equal_range(key);
    for (auto it = first; it != last; ++it) {
        records.push_back(it->second);
    }
    return records;
}

template <class Traits>
std::uint8_t ElementCache<Traits>::getAndMAybeAllocateEventGroupForClient(const UUID& clientId) {
    qev::MutexLock lock(*recordsMutex_);
    std::uint8_t free = 0;
    // One pass returns the client's existing group or remembers the lowest free slot. For example,
    // with slot 2 free and client C in slot 4, the call returns 4 and allocates nothing.
    for (std::uint8_t group = 1; group < kGroupSlots; ++group) {
        if (slots_[group] == clientId) {
            return group;
        }
        if (free == 0 && slots_[group] == UUID::nil()) {
            free = group;
        }
    }
    if (free == 0) {
        // Every group belongs to another client: take one that no element-wide record uses.
        std::array<bool, kGroupSlots> used{};
        for (const auto& entry : elementWide_) {
            if (entry.second.getGroupId() < kGroupSlots) {
                used[entry.second.getGroupId()] = true;
            }
        }
        // The lowest group that no element-wide record uses is taken from its current client. For
        // example, records on groups 1 and 2 only lead to group 3.
        for (std::uint8_t group = 1; group < kGroupSlots && free == 0; ++group) {
            if (!used[group]) {
                free = group;
            }
        }
        if (free == 0) {
            return 0;
        }
    }
    slots_[free] = clientId;
    return free;
}

template <class Traits>
void ElementCache<Traits>::notifyElement(SubscriptionRecord record) {
    // The traits map the group id to a unicast event; when there is none, the notification is
    // skipped.
    auto* event = Traits::unicast(*skeleton_, record.getGroupId());
    if (event == nullptr) {
        return;
    }
    typename Traits::Event payload;
    // The payload carries the subscriber's own subscription id and the element as read now through
    // getByKey. If the element was removed in the meantime, the list is sent empty.
    payload.subscriptionId = internal::datatypes::toKey(record.getSubscriptionId());
    payload.status = 1;
    payload.elements.emplace();
    for (const auto& element : getByKey(record.elementKey()).elements) {
        payload.elements->push_back(Traits::toExtern(element));
    }
    event->Send(payload);
}

template <class Traits>
void ElementCache<Traits>::notifyResource() {
    // With no resource-wide subscriber nothing is sent. Otherwise every stored element goes out on
    // the multicast event, and the subscription id is left at its default.
    if (!needToTriggerResourceEvent()) {
        return;
    }
    typename Traits::Event payload;
    payload.status = 1;
    payload.elements.emplace();
    for (const auto& element : getElements().elements) {
        payload.elements->push_back(Traits::toExtern(element));
    }
    Traits::multicast(*skeleton_).Send(payload);
}

}  // namespace kpx::services::ovq::triggernotification::provider::detail
