#pragma once

// Stand-in of the platform's promise: the answering side of a Future. It may be moved to
// another thread and satisfied there; a promise given up without an answer leaves
// std::future_error(broken_promise) in its future.

#include <ara/core/future.h>

#include <exception>
#include <future>
#include <memory>
#include <utility>

namespace ara::core {

template <class T>
class Promise final {
public:
    Promise() : state_(std::make_shared<detail::FutureState<T>>()) {}
    Promise(Promise&&) noexcept = default;
    Promise& operator=(Promise&& other) noexcept {
        if (this != &other) {
            breakUnanswered();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    Promise(const Promise&) = delete;
    Promise& operator=(const Promise&) = delete;
    ~Promise() { breakUnanswered(); }

    /// The one future of this promise; a second call throws
    /// std::future_error(future_already_retrieved).
    Future<T> get_future() {
        if (!checkedState().retrieve()) {
            throw std::future_error(std::future_errc::future_already_retrieved);
        }
        return detail::FutureAccess::make(state_);
    }

    /// Answers with a value (no argument for Promise<void>); a continuation waiting on the
    /// future runs on this thread before set_value returns.
    template <class... Value>
    void set_value(Value&&... value) {
        checkedState().setValue(typename detail::FutureState<T>::Stored(std::forward<Value>(value)...));
    }

    /// Answers with an error, which the future's get() throws.
    void set_exception(std::exception_ptr error) { checkedState().setException(std::move(error)); }

private:
    detail::FutureState<T>& checkedState() const {
        if (!state_) {
            throw std::future_error(std::future_errc::no_state);
        }
        return *state_;
    }

    void breakUnanswered() noexcept {
        if (state_ && !state_->isReady()) {
            try {
                state_->setException(std::make_exception_ptr(std::future_error(std::future_errc::broken_promise)));
            } catch (...) {
                // Another thread answered at the same moment; that answer stands.
            }
        }
    }

    std::shared_ptr<detail::FutureState<T>> state_;
};

}  // namespace ara::core
