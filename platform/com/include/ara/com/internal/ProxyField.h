#pragma once

// A field of a generated proxy. Its samples are vectors of the field's element type.
//
// Threads: the proxy's user calls every operation; use one thread at a time (the clients hold
// their proxy mutex). The receive handler runs on the platform's event thread, never inside
// Subscribe. Destroying the field drops its queued receive calls and waits for none in flight.

#include <ara/com/internal/FieldBinding.h>
#include <ara/com/internal/FieldChannel.h>
#include <ara/com/internal/ServiceProxyBase.h>
#include <ara/com/types.h>
#include <ara/core/future.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace ara::com::internal {

template <class SampleType>
class ProxyField final {
public:
    ProxyField(const ProxyBinding& proxy, const char* fieldName);
    ~ProxyField();
    ProxyField(const ProxyField&) = delete;
    ProxyField& operator=(const ProxyField&) = delete;

    SubscriptionState GetSubscriptionState() const { return binding_->state(); }
    /// Replaces the handler called when new samples arrive.
    void SetReceiveHandler(EventReceiveHandler handler) { binding_->setReceiveHandler(std::move(handler)); }
    void UnsetReceiveHandler() { binding_->unsetReceiveHandler(); }
    /// Subscribes with a cache of maxSampleCount samples; a value that is already there is
    /// announced afterwards through the receive handler.
    void Subscribe(std::size_t maxSampleCount) { channel_->subscribe(binding_, maxSampleCount); }
    /// No receive call is announced afterwards (one already announced may still come).
    void Unsubscribe() { channel_->unsubscribe(binding_); }
    /// Takes the samples that arrived since the last Update into the cache, replacing it; false
    /// (cache unchanged) when none arrived.
    bool Update();
    /// The cache, oldest first; an entry may be null.
    std::vector<SamplePtr<const SampleType>> GetCachedSamples() const { return cache_; }
    /// Reads the field's current value (an empty one when the service has published none).
    ara::core::Future<SampleType> Get();

private:
    std::shared_ptr<FieldChannel> channel_;
    std::shared_ptr<FieldBinding> binding_;
    std::vector<SamplePtr<const SampleType>> cache_;
};

}  // namespace ara::com::internal

#include <ara/com/internal/impl/ProxyField.inl>
