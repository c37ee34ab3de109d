#pragma once

// The common part of every skeleton of an offered service: offer and withdrawal, and the
// event-driven processing of method calls. A client's call (see testing::SkeletonClient) is
// queued on one of the skeleton's method threads, runs the skeleton's method there and hands
// the method's answer to the client's future, also when the method hands its promise on and
// another thread answers later.
//
// Every call carries the identity of the calling application, as the platform authenticated it;
// the method reads it through callerIdentity() while it runs.
//
// Threads: OfferService, StopOfferService and the destructor from one owning thread, never
// from a method handler. StopOfferService lets a running method call finish and drops the
// queued ones (their clients see std::future_error(broken_promise)); a derived skeleton must
// stop offering before its own members are destroyed, because method calls use them.
// queueMethodCall from any thread, only while the skeleton is offered (the registry of
// offered skeletons ensures that). offered_ is atomic; methodThreads_ changes only in
// OfferService while nothing can queue.

#include <ara/com/internal/PlatformExecutor.h>
#include <ara/com/types.h>
#include <ara/core/future.h>
#include <ara/core/promise.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ara::com {

/// How a skeleton processes method calls. This stand-in serves the event-driven modes only:
/// kEvent on several method threads at once, kEventSingleThread one call after another.
enum class MethodCallProcessingMode : std::uint8_t { kPoll = 0, kEvent = 1, kEventSingleThread = 2 };

namespace internal {

class SkeletonBase {
public:
    /// Throws std::invalid_argument for kPoll, which this stand-in does not serve.
    SkeletonBase(std::string serviceName, InstanceIdentifier instance, MethodCallProcessingMode mode);
    virtual ~SkeletonBase();
    SkeletonBase(const SkeletonBase&) = delete;
    SkeletonBase& operator=(const SkeletonBase&) = delete;

    /// Makes the instance reachable for clients and starts method processing. Offering an
    /// offered skeleton does nothing; throws std::runtime_error when another skeleton offers
    /// the same service instance.
    void OfferService();
    /// Withdraws the offer and ends method processing; nothing when not offered.
    void StopOfferService();

    bool isOffered() const noexcept { return offered_.load(); }
    const std::string& serviceName() const noexcept { return serviceName_; }
    const InstanceIdentifier& instance() const noexcept { return instance_; }
    MethodCallProcessingMode processingMode() const noexcept { return mode_; }

    /// Queues one method call of the application `caller` (the identity the platform
    /// authenticated; empty for one it does not know); invoke runs on a method thread and
    /// returns the method's future.
    template <class Output>
    ara::core::Future<Output> queueMethodCall(std::function<ara::core::Future<Output>()> invoke,
                                              std::string caller = {});

    /// The caller of the method call that runs on this thread; empty outside a method call. A
    /// method reads it before it returns (not in an answer it gives later).
    static const std::string& callerIdentity() noexcept;

private:
    /// Makes `caller` the caller identity of this thread until it is destroyed.
    class CallerScope final {
    public:
        explicit CallerScope(const std::string& caller) noexcept;
        ~CallerScope();
        CallerScope(const CallerScope&) = delete;
        CallerScope& operator=(const CallerScope&) = delete;

    private:
        const std::string* previous_;
    };

    void post(std::function<void()> task);

    const std::string serviceName_;
    const InstanceIdentifier instance_;
    const MethodCallProcessingMode mode_;
    std::atomic<bool> offered_{false};
    std::vector<std::unique_ptr<PlatformExecutor>> methodThreads_;
    std::atomic<std::size_t> nextThread_{0};
};

template <class Output>
ara::core::Future<Output> SkeletonBase::queueMethodCall(std::function<ara::core::Future<Output>()> invoke,
                                                        std::string caller) {
    // std::function needs a copyable task, the promise is move-only: share it.
    auto promise = std::make_shared<ara::core::Promise<Output>>();
    auto future = promise->get_future();
    post([promise, invoke = std::move(invoke), caller = std::move(caller)]() mutable {
        try {
            const CallerScope scope(caller);
            invoke().then([promise](ara::core::Future<Output> answered) {
                try {
                    promise->set_value(answered.get());
                } catch (...) {
                    promise->set_exception(std::current_exception());
                }
            });
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    });
    return future;
}

}  // namespace internal
}  // namespace ara::com
