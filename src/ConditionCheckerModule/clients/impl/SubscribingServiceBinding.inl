#pragma once

#include "ConditionCheckerModule/clients/SubscribingServiceBinding.h"
#include "ConditionCheckerModule/clients/impl/ServiceBinding.inl"

#include <tuple>
#include <vector>

namespace qev::clients {

template <class Derived, class Rows>
void SubscribingServiceBinding<Derived, Rows>::subscribeToFields() {
    constexpr auto lines = subscribeCatchLines(Rows::Fields::size);
    this->guarded(lines, [&] {
        qev::MutexLock lock(this->proxyMutex_);
        if (!this->proxy_) {
            return;
        }
        auto& proxy = *this->proxy_;
        Rows::Fields::forEach([&](auto tag) {
            using Field = typename decltype(tag)::type;
            this->guarded(lines, [&] {
                auto& field = Field::of(proxy);
                if (field.GetSubscriptionState() == ara::com::SubscriptionState::kNotSubscribed) {
                    field.SetReceiveHandler([this] { Field::received(static_cast<Derived&>(*this)); });
                    field.Subscribe(1);
                }
            });
        });
    });
}

template <class Derived, class Rows>
void SubscribingServiceBinding<Derived, Rows>::unsubscribeToFields() {
    this->guarded(unsubscribeCatchLines(Rows::Fields::size), [&] {
        qev::MutexLock lock(this->proxyMutex_);
        if (!this->proxy_) {
            return;
        }
        auto& proxy = *this->proxy_;
        Rows::Fields::forEach([&](auto tag) {
            using Field = typename decltype(tag)::type;
            auto& field = Field::of(proxy);
            if (field.GetSubscriptionState() != ara::com::SubscriptionState::kNotSubscribed) {
                field.Unsubscribe();
            }
        });
    });
}

template <class Derived, class Rows>
template <class Field>
void SubscribingServiceBinding<Derived, Rows>::receive() {
    using Records = std::vector<typename Field::Record>;
    qev::MutexLock lock(this->proxyMutex_);
    auto* const proxy = this->proxy_.get();
    auto& scratch = std::get<Records>(scratch_);
    this->guarded(receiveCatchLines(Rows::Fields::size, Field::kMethodId), [&] {
        // However the reception ends, the next one starts from an empty scratch vector.
        struct Emptied {
            Records& records;
            ~Emptied() { records.clear(); }
        } emptied{scratch};

        if (proxy == nullptr) {
            warn(Field::kWithoutProxy);
            return;
        }
        auto& field = Field::of(*proxy);
        if (!field.Update()) {
            warn(Field::kEmptyUpdate);
            return;
        }
        if (field.GetSubscriptionState() == ara::com::SubscriptionState::kNotSubscribed) {
            warn(Field::kNotSubscribed);
        }
        const auto samples = field.GetCachedSamples();
        if (samples.empty() || !samples.front()) {
            warn(Field::kInvalidValues);
            return;
        }
        // The sample is shared and constant: it is read in place, kept alive by `samples`.
        const auto& elements = *samples.front();
        scratch.reserve(elements.size());
        for (const auto& element : elements) {
            scratch.push_back(Derived::mapToInternal(element));
        }
        if (!Field::update(static_cast<Derived&>(*this), scratch)) {
            TQ_LOG_VERBOSE(*this) << Field::kUnchanged;
        }
    });
}

template <class Derived, class Rows>
void SubscribingServiceBinding<Derived, Rows>::warn(const char* text) {
    TQ_LOG_WARN(*this) << text;
}

}  // namespace qev::clients
