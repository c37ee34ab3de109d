/*
 * Defines the CacheHandle members. Each is a one-line forward to the owned ElementCache through
 * impl(), and the handle adds no state or locking of its own. The ElementCache lives behind a
 * unique_ptr, so moving the handle leaves the cache at the same address. The builders and
 * snapshots point at that address and stay valid across the move.
 */
#pragma once

// Template bodies of CacheHandle; included only where a cache instantiates it.

#include "TriggerNotificationModule/provider/detail/CacheHandle.h"
#include "TriggerNotificationModule/provider/detail/HandleError.h"

namespace kpx::services::ovq::triggernotification::provider::detail {

// The skeleton shared pointer is moved into the ElementCache, which keeps it for as long as it
// lives and sends its events through it.
template <class T>
CacheHandle<T>::CacheHandle(std::shared_ptr<TriggerNotificationSkeleton> skeleton,
                            internal::datatypes::IOvqLogger& logger)
    : impl_(std::make_unique<Impl>(std::move(skeleton), logger)) {}
// Moving transfers the unique_ptr; the moved-from handle holds none, and its later calls reach
// checkedImpl with a null pointer.
template <class T>
CacheHandle<T>::CacheHandle(CacheHandle&&) noexcept = default;
template <class T>
CacheHandle<T>& CacheHandle<T>::operator=(CacheHandle&&) noexcept = default;
template <class T>
CacheHandle<T>::~CacheHandle() = default;

// Every forwarder goes through this single checkedImpl call, so whatever is done about an empty
// handle is done in one place.
template <class T>
typename CacheHandle<T>::Impl& CacheHandle<T>::impl() const {
    return checkedImpl(impl_);
}

template <class T>
const std::uint16_t& CacheHandle<T>::serviceId() const {
    return impl().serviceId();
}
template <class T>
const std::uint16_t& CacheHandle<T>::instanceId() const {
    return impl().instanceId();
}
template <class T>
const std::uint16_t& CacheHandle<T>::resourceId() const {
    return impl().resourceId();
}
template <class T>
void CacheHandle<T>::setResourceHandler(Handler& handler) {
    impl().setResourceHandler(handler);
}
template <class T>
void CacheHandle<T>::setResourceSubscriptionValidator(Validator& validator) {
    impl().setResourceSubscriptionValidator(validator);
}
template <class T>
typename CacheHandle<T>::Handler* CacheHandle<T>::handler() const {
    return impl().handler();
}
template <class T>
typename CacheHandle<T>::Validator* CacheHandle<T>::validator() const {
    return impl().validator();
}
template <class T>
internal::datatypes::IOvqLogger* CacheHandle<T>::getLogger() const {
    return impl().getLogger();
}
// Without a key the Record is default-built; with one it is built from that key. insertElement
// stores the record under record.id and answers 409 when that id is already stored.
template <class T>
typename T::Initializer CacheHandle<T>::prepareInitializer() {
    return impl().prepareInitializer();
}
template <class T>
typename T::Initializer CacheHandle<T>::prepareInitializer(const UUID& key) {
    return impl().prepareInitializer(key);
}
template <class T>
typename T::Updater CacheHandle<T>::prepareUpdater(std::shared_ptr<Element>& target) {
    return impl().prepareUpdater(target);
}
// A single key is wrapped in a one-element vector, so both overloads reach the same removal path.
template <class T>
typename T::Remover CacheHandle<T>::prepareRemover(const UUID& key) {
    return impl().prepareRemover(key);
}
template <class T>
typename T::Remover CacheHandle<T>::prepareRemover(const std::vector<UUID>& keys) {
    return impl().prepareRemover(keys);
}
template <class T>
typename CacheHandle<T>::CacheResult CacheHandle<T>::getElements() const {
    return impl().getElements();
}
template <class T>
typename CacheHandle<T>::CacheResult CacheHandle<T>::getByKey(const UUID& key) const {
    return impl().getByKey(key);
}
// Fails as a whole: one missing key gives status 404 and no elements at all.
template <class T>
typename CacheHandle<T>::CacheResult CacheHandle<T>::getByKeys(const std::vector<UUID>& keys) const {
    return impl().getByKeys(keys);
}
template <class T>
std::size_t CacheHandle<T>::size() const {
    return impl().size();
}
template <class T>
std::optional<std::string> CacheHandle<T>::ownerOf(const UUID& key) const {
    return impl().ownerOf(key);
}
template <class T>
std::size_t CacheHandle<T>::subscriptionRecordCount() const {
    return impl().subscriptionRecordCount();
}
template <class T>
void CacheHandle<T>::addResourceWideRecord(const SubscriptionRecord& record) {
    impl().addResourceWideRecord(record);
}
template <class T>
void CacheHandle<T>::addElementWideRecord(const SubscriptionRecord& record) {
    impl().addElementWideRecord(record);
}
template <class T>
bool CacheHandle<T>::removeResourceWideRecord(const SubscriptionRecord& record) {
    return impl().removeResourceWideRecord(record);
}
template <class T>
bool CacheHandle<T>::removeElementWideRecord(const SubscriptionRecord& record) {
    return impl().removeElementWideRecord(record);
}
// Returns how many element-wide records were subscribed to that key and have now been erased.
template <class T>
std::size_t CacheHandle<T>::removeElementWideRecordByKey(const UUID& key) {
    return impl().removeElementWideRecordByKey(key);
}
// True while at least one resource-wide record exists, whichever client it belongs to.
template <class T>
bool CacheHandle<T>::needToTriggerResourceEvent() const {
    return impl().needToTriggerResourceEvent();
}
template <class T>
std::uint8_t CacheHandle<T>::getAndMAybeAllocateEventGroupForClient(const UUID& clientId) {
    return impl().getAndMAybeAllocateEventGroupForClient(clientId);
}

}  // namespace kpx::services::ovq::triggernotification::provider::detail
