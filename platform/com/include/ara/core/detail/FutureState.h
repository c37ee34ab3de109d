#pragma once

// The state shared by a Future and whoever completes it (a Promise, or the platform answering
// a request). Guarded by its own mutex; a continuation is never run with the mutex held.

#include <ThreadSafety/Mutex.h>

#include <condition_variable>
#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace ara::core {

template <class T>
class Future;

namespace detail {

template <class T>
class FutureState;

/// What runs once when a state becomes ready; it gets the completed state.
template <class T>
class Continuation {
public:
    virtual ~Continuation() = default;
    virtual void run(std::shared_ptr<FutureState<T>> completed) = 0;
};

template <class T, class F>
class ContinuationOf final : public Continuation<T> {
public:
    explicit ContinuationOf(F function) : function_(std::move(function)) {}
    void run(std::shared_ptr<FutureState<T>> completed) override { function_(std::move(completed)); }

private:
    F function_;
};

template <class T>
class FutureState final : public std::enable_shared_from_this<FutureState<T>> {
public:
    /// The value held; a void future holds an empty marker.
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    /// Completes the state and then runs a waiting continuation on the calling thread.
    /// Throws std::future_error(promise_already_satisfied) when it is complete already.
    void setValue(Stored value) {
        complete([&]() QEV_REQUIRES(mutex_) { value_.emplace(std::move(value)); });
    }
    void setException(std::exception_ptr error) {
        complete([&]() QEV_REQUIRES(mutex_) { error_ = std::move(error); });
    }

    bool isReady() const {
        qev::MutexLock lock(mutex_);
        return ready_;
    }

    void wait() const {
        qev::MutexLock lock(mutex_);
        lock.wait(changed_, [this]() QEV_REQUIRES(mutex_) { return ready_; });
    }

    /// Waits, then moves the value out or throws the stored exception.
    Stored take() {
        qev::MutexLock lock(mutex_);
        lock.wait(changed_, [this]() QEV_REQUIRES(mutex_) { return ready_; });
        if (error_) {
            std::rethrow_exception(error_);
        }
        return std::move(*value_);
    }

    /// Runs the continuation at once on the calling thread when the state is ready, otherwise
    /// keeps it for the thread that completes the state.
    void onReady(std::unique_ptr<Continuation<T>> continuation) {
        {
            qev::MutexLock lock(mutex_);
            if (!ready_) {
                continuation_ = std::move(continuation);
                return;
            }
        }
        continuation->run(this->shared_from_this());
    }

    /// Marks the one future of this state as handed out; false when it was handed out before.
    bool retrieve() {
        qev::MutexLock lock(mutex_);
        return !std::exchange(retrieved_, true);
    }

private:
    template <class Store>
    void complete(Store&& store) {
        std::unique_ptr<Continuation<T>> continuation;
        {
            qev::MutexLock lock(mutex_);
            if (ready_) {
                throw std::future_error(std::future_errc::promise_already_satisfied);
            }
            store();
            ready_ = true;
            continuation = std::move(continuation_);
        }
        changed_.notify_all();
        if (continuation) {
            continuation->run(this->shared_from_this());
        }
    }

    mutable qev::Mutex mutex_;
    mutable std::condition_variable changed_;
    bool ready_ QEV_GUARDED_BY(mutex_) = false;
    bool retrieved_ QEV_GUARDED_BY(mutex_) = false;
    std::optional<Stored> value_ QEV_GUARDED_BY(mutex_);
    std::exception_ptr error_ QEV_GUARDED_BY(mutex_);
    std::unique_ptr<Continuation<T>> continuation_ QEV_GUARDED_BY(mutex_);
};

/// Lets the platform's own code make a future of a state it completes itself.
struct FutureAccess {
    template <class T>
    static Future<T> make(std::shared_ptr<FutureState<T>> state) {
        return Future<T>(std::move(state));
    }
};

}  // namespace detail
}  // namespace ara::core
