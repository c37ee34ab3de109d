#pragma once

// Stand-in of the platform's future: the result of an asynchronous call (a field's Get, a
// method). A future is moved, never copied; get() and then() consume it.

#include <ara/core/detail/FutureState.h>

#include <functional>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

namespace ara::core {

template <class T>
class Future final {
public:
    /// A future without shared state: valid() is false, get() and then() throw
    /// std::future_error(no_state).
    Future() noexcept = default;
    Future(Future&&) noexcept = default;
    Future& operator=(Future&&) noexcept = default;
    Future(const Future&) = delete;
    Future& operator=(const Future&) = delete;
    ~Future() = default;

    bool valid() const noexcept { return state_ != nullptr; }

    /// Whether the answer (value or exception) is there.
    bool is_ready() const { return checkedState().isReady(); }

    /// Blocks until the answer is there.
    void wait() const { checkedState().wait(); }

    /// Blocks until the answer is there, then returns the value or throws the exception the
    /// answer carries. The future has no state afterwards.
    T get() {
        auto state = release();
        if constexpr (std::is_void_v<T>) {
            state->take();
        } else {
            return state->take();
        }
    }

    /// Attaches a continuation, called once with the completed future: at once on this thread
    /// when the answer is already there, otherwise on the thread that delivers the answer.
    /// Returns a future of the continuation's result, which holds the exception the
    /// continuation threw, if any. This future has no state afterwards.
    template <class F>
    auto then(F&& continuation) -> Future<std::invoke_result_t<std::decay_t<F>&, Future<T>>>;

private:
    friend struct detail::FutureAccess;
    template <class>
    friend class Future;

    explicit Future(std::shared_ptr<detail::FutureState<T>> state) noexcept : state_(std::move(state)) {}

    detail::FutureState<T>& checkedState() const {
        if (!state_) {
            throw std::future_error(std::future_errc::no_state);
        }
        return *state_;
    }

    std::shared_ptr<detail::FutureState<T>> release() {
        checkedState();
        return std::move(state_);
    }

    std::shared_ptr<detail::FutureState<T>> state_;
};

template <class T>
template <class F>
auto Future<T>::then(F&& continuation) -> Future<std::invoke_result_t<std::decay_t<F>&, Future<T>>> {
    using R = std::invoke_result_t<std::decay_t<F>&, Future<T>>;
    auto source = release();
    auto next = std::make_shared<detail::FutureState<R>>();
    auto run = [next, function = std::forward<F>(continuation)](
                   std::shared_ptr<detail::FutureState<T>> completed) mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                function(Future<T>(std::move(completed)));
                next->setValue({});
            } else {
                next->setValue(function(Future<T>(std::move(completed))));
            }
        } catch (...) {
            next->setException(std::current_exception());
        }
    };
    source->onReady(std::make_unique<detail::ContinuationOf<T, decltype(run)>>(std::move(run)));
    return Future<R>(std::move(next));
}

}  // namespace ara::core
