#pragma once

#include "DiagnosisModule/service/ServiceLifecycle.h"

#include <ara/core/future.h>
#include <ara/core/promise.h>

#include <utility>

namespace qev::diag {

/// A diagnostic service offered to the platform's diagnostic manager: S is the service's own
/// base (a tq::Service), K the platform skeleton. `start` offers the skeleton, `stop` withdraws
/// it; `reinitialize` calls `resetOnReinitialize`. The offer is withdrawn before the service's
/// members go, so that no call of the platform reaches a service being destroyed.
template <class S, class K>
class OfferedService : public S, public K {
public:
    bool initialize() override { return ServiceLifecycle::initialize(this->status_); }
    bool start() override {
        if (!ServiceLifecycle::start(this->status_)) {
            return false;
        }
        this->OfferService();
        return true;
    }
    bool stop() override {
        if (!ServiceLifecycle::stop(this->status_)) {
            return false;
        }
        this->StopOfferService();
        return true;
    }
    bool reinitialize() override {
        if (!ServiceLifecycle::reinitialize(this->status_)) {
            return false;
        }
        resetOnReinitialize();
        return true;
    }
    bool shutdown() override { return ServiceLifecycle::shutdown(this->status_); }

protected:
    template <class... A>
    explicit OfferedService(A&&... skeletonArguments) : K(std::forward<A>(skeletonArguments)...) {}
    /// For a service base that takes an argument of its own.
    template <class B, class... A>
    OfferedService(std::piecewise_construct_t, B&& serviceArgument, A&&... skeletonArguments)
        : S(std::forward<B>(serviceArgument)), K(std::forward<A>(skeletonArguments)...) {}
    ~OfferedService() override { this->StopOfferService(); }

    /// What a reinitialisation resets; nothing unless overridden.
    virtual void resetOnReinitialize() {}

    /// A future that already holds success.
    static ara::core::Future<void> succeeded() {
        ara::core::Promise<void> promise;
        auto future = promise.get_future();
        promise.set_value();
        return future;
    }
    /// A future that already holds the value.
    template <class T>
    static ara::core::Future<T> ready(T value) {
        ara::core::Promise<T> promise;
        auto future = promise.get_future();
        promise.set_value(std::move(value));
        return future;
    }
};

}  // namespace qev::diag
