#pragma once

// A field of an offered service: the value the service last set, answered to every get
// request, and a change notification that hands each new value to the subscribed clients.
// The service sets the value before it offers itself, so that the first get request already
// finds it; a value set while the service is not offered is kept and reaches nobody.
//
// Threads: Update from the service's own thread (one at a time, so that subscribers see the
// values in the order they were set); Get from the method threads; addObserver from any
// thread. mutex_ guards value_ only and is never held while an observer runs.

#include <ara/com/internal/SkeletonBase.h>
#include <ara/com/internal/SkeletonEvent.h>
#include <ara/core/future.h>
#include <ara/core/promise.h>

#include <ThreadSafety/Mutex.h>

#include <string>
#include <utility>

namespace ara::com::internal {

template <class Sample>
class SkeletonField final {
public:
    using Observer = typename SkeletonEvent<Sample>::Observer;

    SkeletonField(const SkeletonBase& owner, std::string name) : notifier_(owner, std::move(name)) {}
    SkeletonField(const SkeletonField&) = delete;
    SkeletonField& operator=(const SkeletonField&) = delete;

    /// Stores the value for later get requests and sends it to the subscribers.
    void Update(const Sample& value) {
        {
            qev::MutexLock lock(mutex_);
            value_ = value;
        }
        notifier_.Send(value);
    }

    /// The getter: the value last set (a value-initialised one before the first Update).
    ara::core::Future<Sample> Get() const {
        ara::core::Promise<Sample> promise;
        {
            qev::MutexLock lock(mutex_);
            promise.set_value(value_);
        }
        return promise.get_future();
    }

    /// Subscribes to the change notification; the observer stays for the life of the field.
    void addObserver(Observer observer) { notifier_.addObserver(std::move(observer)); }

    const std::string& name() const noexcept { return notifier_.name(); }

private:
    SkeletonEvent<Sample> notifier_;
    mutable qev::Mutex mutex_;
    Sample value_ QEV_GUARDED_BY(mutex_){};
};

}  // namespace ara::com::internal
