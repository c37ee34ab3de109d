#pragma once

// One field of one service instance on the local bus: the value the service last published,
// the proxy fields bound to it, the Get requests it has not answered, and the knobs through
// which a test (or a simulation) makes the field misbehave, with counters of what proxies did.
// Everything is addressed by names, so a driver that only knows service, field and member
// names can feed it; samples travel type-erased and are checked against the field's type.
//
// Threads: proxies' users (subscribe, unsubscribe, requestGet, attach, detach), the service's
// side (offer state, samples, knobs, answers) from any thread. mutex_ guards every member; it
// is taken before a binding's mutex and never held while a handler or continuation runs.

#include <ara/com/internal/FieldBinding.h>
#include <ara/com/internal/PlatformExecutor.h>
#include <ara/com/types.h>

#include <ThreadSafety/Mutex.h>

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

namespace ara::com::internal {

/// How the field answers a Get.
enum class GetReply : std::uint8_t {
    kAnswerAtOnce,         ///< with the current value, before Get returns
    kAnswerOnEventThread,  ///< with the current value, later on the platform's event thread
    kFail,                 ///< with the configured error, before Get returns
    kNever,                ///< not at all: the request waits for answerPendingGets or failPendingGets
    kDrop,                 ///< not at all, and the request is forgotten: its future never becomes ready
};

/// One Get request, type-erased: answer takes the field's value (null for a field without a
/// value), fail an error. Dropping it unanswered leaves its future waiting for ever.
struct PendingGet {
    std::function<void(const std::shared_ptr<const void>&)> answer;
    std::function<void(std::exception_ptr)> fail;
};

class FieldChannel final {
public:
    using Sample = std::shared_ptr<const void>;

    FieldChannel(std::string service, InstanceIdentifier instance, std::string field, std::type_index sampleType,
                 std::shared_ptr<PlatformExecutor> events);
    FieldChannel(const FieldChannel&) = delete;
    FieldChannel& operator=(const FieldChannel&) = delete;

    const std::string& service() const noexcept { return service_; }
    const std::string& field() const noexcept { return field_; }
    std::type_index sampleType() const noexcept { return sampleType_; }

    // --- proxy side ---
    void attach(const std::shared_ptr<FieldBinding>& binding);
    void detach(const std::shared_ptr<FieldBinding>& binding);
    /// Subscribed at once while the instance is offered (pending otherwise); a value that is
    /// already there is announced afterwards on the event thread, never inside this call.
    void subscribe(const std::shared_ptr<FieldBinding>& binding, std::size_t maxSamples);
    void unsubscribe(const std::shared_ptr<FieldBinding>& binding);
    void requestGet(PendingGet request);

    // --- service side ---
    /// Offered: pending subscriptions become subscribed and get the current value. Withdrawn:
    /// subscribed ones become pending.
    void setOffered(bool offered);
    /// Publishes a new value: it becomes the current value and every subscribed proxy gets it,
    /// announced through its receive handler. Throws std::invalid_argument for another type.
    void publish(Sample sample, std::type_index type);
    template <class Element>
    void publish(std::vector<Element> sample) {
        publish(std::make_shared<const std::vector<Element>>(std::move(sample)), typeid(std::vector<Element>));
    }
    /// Hands every subscribed proxy a null sample (the current value stays).
    void publishNullSample();
    /// Calls the receive handlers without handing over a sample, so Update finds nothing.
    void signalWithoutSample();

    // --- knobs (a null error clears the fault) ---
    void failSubscribe(std::exception_ptr error);
    void failUnsubscribe(std::exception_ptr error);
    /// While held, subscriptions stay pending; releasing subscribes the pending proxies of an
    /// offered instance.
    void holdSubscriptionsPending(bool hold);
    void setGetReply(GetReply reply, std::exception_ptr failure = nullptr);
    /// Answers (or fails) the requests that wait; returns how many.
    std::size_t answerPendingGets();
    std::size_t failPendingGets(std::exception_ptr error);

    // --- counters ---
    std::size_t subscribeCalls() const;
    std::size_t unsubscribeCalls() const;
    std::size_t getCalls() const;
    std::size_t pendingGets() const;
    /// The subscription state of every proxy field bound to the channel, in binding order.
    std::vector<SubscriptionState> subscriptionStates() const;

private:
    void deliverLocked(const std::shared_ptr<FieldBinding>& binding, const Sample& sample) QEV_REQUIRES(mutex_);
    void subscribePendingLocked() QEV_REQUIRES(mutex_);

    const std::string service_;
    const InstanceIdentifier instance_;
    const std::string field_;
    const std::type_index sampleType_;
    const std::shared_ptr<PlatformExecutor> events_;

    mutable qev::Mutex mutex_;
    bool offered_ QEV_GUARDED_BY(mutex_) = false;
    bool holdPending_ QEV_GUARDED_BY(mutex_) = false;
    Sample current_ QEV_GUARDED_BY(mutex_);
    std::vector<std::shared_ptr<FieldBinding>> bindings_ QEV_GUARDED_BY(mutex_);
    std::exception_ptr subscribeFault_ QEV_GUARDED_BY(mutex_);
    std::exception_ptr unsubscribeFault_ QEV_GUARDED_BY(mutex_);
    GetReply getReply_ QEV_GUARDED_BY(mutex_) = GetReply::kAnswerAtOnce;
    std::exception_ptr getFailure_ QEV_GUARDED_BY(mutex_);
    std::vector<PendingGet> pendingGets_ QEV_GUARDED_BY(mutex_);
    std::size_t subscribeCalls_ QEV_GUARDED_BY(mutex_) = 0;
    std::size_t unsubscribeCalls_ QEV_GUARDED_BY(mutex_) = 0;
    std::size_t getCalls_ QEV_GUARDED_BY(mutex_) = 0;
};

}  // namespace ara::com::internal
