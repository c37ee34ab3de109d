/*
 * Creation helpers fill a builder from the cache, pass it to the delegate and block on get() for
 * the result. The deletion helper instead returns the future, because the delegate may answer the
 * promise only later.
 */
#pragma once

// Client requests as the service surface hands them to the provider delegate: the builders it
// prepares and the handler calls it makes, for tests that drive the delegate directly.

#include "TriggerNotificationModule/OVQInput.h"
#include "TriggerNotificationModule/ProviderDelegate.h"
#include "TriggerNotificationModule/provider/NotificationsInitializer.h"
#include "TriggerNotificationModule/provider/NotificationsRemover.h"
#include "TriggerNotificationModule/provider/ParametersInitializer.h"
#include "TriggerNotificationModule/provider/ServiceIdentity.h"

#include <string>
#include <utility>
#include <vector>

namespace qev::testing {

using ParameterReference = OVQInput::ParameterReference;

// The reference uses the trigger notification service id and instance 1. The default resource id 1
// is the one the parameters cache reports, so plain keys point into that cache.
inline ParameterReference parameterReference(const ProviderDelegate::UUID& key, std::uint16_t resourceId = 1) {
    return ParameterReference{kpx::services::ovq::triggernotification::provider::kTriggerNotificationServiceId, 1,
                              resourceId, key};
}

inline ProviderDelegate::KeyResult<ProviderDelegate::NotificationsCache> createNotification(
    ProviderDelegate& delegate, ProviderDelegate::NotificationsCache& cache, const std::string& client,
    std::uint32_t internalId, std::vector<ParameterReference> references = {}) {
    // The initializer gets no key here, and the caller reads the key from the returned result.
    auto initializer = cache.prepareInitializer();
    initializer.setInternalNotificationId(internalId).setClientId(client).setParameter(std::move(references));
    // A new notification starts neither confirmed nor rejected, in the initialized presentation
    // state.
    initializer.setIsConfirmed(false).setIsRejected(false).setPresentationState(
        kpx::services::ovq::triggernotification::PresentationStates_t::initialized);
    // get() waits for the delegate's future, so the helper returns only once the creation has an
    // answer.
    return delegate.handleCreateRequest(cache, std::move(initializer)).get();
}

inline ProviderDelegate::KeyResult<ProviderDelegate::ParametersCache> createParameter(
    ProviderDelegate& delegate, ProviderDelegate::ParametersCache& cache, const std::string& name) {
    auto initializer = cache.prepareInitializer();
    initializer.setName(name);
    return delegate.handleCreateRequest(cache, std::move(initializer)).get();
}

inline ara::core::Future<ProviderDelegate::DeleteOutput> deleteNotification(
    ProviderDelegate& delegate, ProviderDelegate::NotificationsCache& cache, std::vector<ProviderDelegate::UUID> keys) {
    // The future is taken before the promise moves into the delegate, so the caller can see an
    // answer that comes after the call returns.
    ara::core::Promise<ProviderDelegate::DeleteOutput> promise;
    auto answer = promise.get_future();
    delegate.handleDeleteRequest(cache, cache.prepareRemover(keys), std::move(promise));
    return answer;
}

}  // namespace qev::testing
