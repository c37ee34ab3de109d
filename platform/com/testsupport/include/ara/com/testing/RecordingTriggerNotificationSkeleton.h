#pragma once

// A TriggerNotification skeleton for tests of what calls it from outside (the simulation
// commands): it records every call with its arguments and its caller, and answers with what the
// test set for the method (a default answer otherwise), at once or, for a method the test holds,
// only when the test releases it.
//
// Threads: the methods run on the skeleton's method thread; the test reads and sets from its
// own. One mutex guards the calls and the answers.

#include <kpx/services/triggernotification/TriggerNotificationSkeleton.h>

#include <ara/core/promise.h>

#include <ThreadSafety/Mutex.h>

#include <any>
#include <condition_variable>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace ara::com::testing {

class RecordingTriggerNotificationSkeleton final
    : public kpx::services::triggernotification::skeleton::TriggerNotificationSkeleton {
public:
    template <class Answer>
    using Output = kpx::services::triggernotification::skeleton::MethodOutput<Answer>;

    struct Call {
        std::string method;
        std::string caller;
        std::any arguments;  // std::tuple of the method's argument values
    };

    explicit RecordingTriggerNotificationSkeleton(const std::string& instance)
        : TriggerNotificationSkeleton(InstanceIdentifier(instance), MethodCallProcessingMode::kEventSingleThread) {}
    ~RecordingTriggerNotificationSkeleton() override { StopOfferService(); }

    /// The answer of the method from now on.
    template <class Answer>
    void answer(const std::string& method, Answer value) {
        qev::MutexLock lock(mutex_);
        answers_[method] = Output<Answer>{std::move(value), {}};
    }

    /// Calls of the method are answered only by release.
    void hold(const std::string& method) {
        qev::MutexLock lock(mutex_);
        held_.insert(method);
    }

    /// Answers every held call of the method with its answer.
    template <class Answer>
    void release(const std::string& method) {
        std::vector<std::any> promises;
        Output<Answer> output{};
        {
            qev::MutexLock lock(mutex_);
            promises.swap(waiting_[method]);
            if (const auto found = answers_.find(method); found != answers_.end()) {
                output = std::any_cast<Output<Answer>>(found->second);
            }
        }
        for (auto& promise : promises) {
            std::any_cast<std::shared_ptr<ara::core::Promise<Output<Answer>>>&>(promise)->set_value(output);
        }
    }

    /// Waits until `count` calls came; a copy of them.
    std::vector<Call> waitForCalls(std::size_t count) {
        qev::MutexLock lock(mutex_);
        lock.waitFor(called_, std::chrono::seconds(10), [&]() QEV_REQUIRES(mutex_) { return calls_.size() >= count; });
        return calls_;
    }

    std::vector<Call> calls() const {
        qev::MutexLock lock(mutex_);
        return calls_;
    }

#define TN_ARGUMENT_LIST(...) __VA_ARGS__
#define TN_METHOD(name, answer, parameters, arguments)                      \
    ara::core::Future<Output<answer>> name parameters override {            \
        return record<answer>(#name, std::make_tuple(TN_ARGUMENT_LIST arguments)); \
    }
#include <kpx/services/triggernotification/TriggerNotificationMethods.def>
#undef TN_ARGUMENT_LIST

private:
    template <class Answer, class Arguments>
    ara::core::Future<Output<Answer>> record(const char* method, Arguments arguments) {
        auto promise = std::make_shared<ara::core::Promise<Output<Answer>>>();
        auto future = promise->get_future();
        Output<Answer> output{};
        bool held = false;
        {
            qev::MutexLock lock(mutex_);
            calls_.push_back({method, callerIdentity(), std::any(std::move(arguments))});
            if (const auto found = answers_.find(method); found != answers_.end()) {
                output = std::any_cast<Output<Answer>>(found->second);
            }
            held = held_.count(method) > 0;
            if (held) {
                waiting_[method].push_back(promise);
            }
        }
        called_.notify_all();
        if (!held) {
            promise->set_value(std::move(output));
        }
        return future;
    }

    mutable qev::Mutex mutex_;
    std::condition_variable called_;
    std::vector<Call> calls_ QEV_GUARDED_BY(mutex_);
    std::map<std::string, std::any> answers_ QEV_GUARDED_BY(mutex_);
    std::set<std::string> held_ QEV_GUARDED_BY(mutex_);
    std::map<std::string, std::vector<std::any>> waiting_ QEV_GUARDED_BY(mutex_);
};

}  // namespace ara::com::testing
