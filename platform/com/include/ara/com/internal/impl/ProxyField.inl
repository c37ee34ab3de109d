#pragma once

#include <ara/com/internal/LocalBus.h>
#include <ara/com/internal/ProxyField.h>

#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>

namespace ara::com::internal {

template <class SampleType>
ProxyField<SampleType>::ProxyField(const ProxyBinding& proxy, const char* fieldName)
    : channel_(proxy.bus->field(proxy.service, proxy.instance, fieldName)), binding_(std::make_shared<FieldBinding>()) {
    if (channel_->sampleType() != typeid(SampleType)) {
        throw std::logic_error("proxy field type differs from the service interface: " + proxy.service + "/" +
                               fieldName);
    }
    channel_->attach(binding_);
}

template <class SampleType>
ProxyField<SampleType>::~ProxyField() {
    channel_->detach(binding_);
}

template <class SampleType>
bool ProxyField<SampleType>::Update() {
    auto arrived = binding_->takeIncoming();
    if (arrived.empty()) {
        return false;
    }
    cache_.clear();
    for (auto& sample : arrived) {
        cache_.push_back(std::static_pointer_cast<const SampleType>(std::move(sample)));
    }
    return true;
}

template <class SampleType>
ara::core::Future<SampleType> ProxyField<SampleType>::Get() {
    auto state = std::make_shared<ara::core::detail::FutureState<SampleType>>();
    auto future = ara::core::detail::FutureAccess::make(state);
    PendingGet request{
        [state](const std::shared_ptr<const void>& value) {
            state->setValue(value ? *std::static_pointer_cast<const SampleType>(value) : SampleType{});
        },
        [state](std::exception_ptr error) { state->setException(std::move(error)); }};
    channel_->requestGet(std::move(request));
    return future;
}

}  // namespace ara::com::internal
