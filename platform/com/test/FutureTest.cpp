/*
 * Tests ara::core Future and Promise: then runs at once on the attaching thread when the value is
 * ready, or later on the thread that sets it; exceptions pass through get and continuations; get
 * blocks; misuse throws std::future_error with the standard codes.
 */
#include <ara/core/future.h>
#include <ara/core/promise.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using ara::core::Future;
using ara::core::Promise;

// Returns the code of a thrown std::future_error; any other exception escapes, and no exception
// records a failure and returns the zero code.
std::future_errc errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::future_error& error) {
        return static_cast<std::future_errc>(error.code().value());
    }
    ADD_FAILURE() << "no std::future_error";
    return {};
}

TEST(Future, ThenRunsAtOnceOnTheAttachingThreadWhenTheValueIsThere) {
    Promise<int> promise;
    promise.set_value(20);
    auto future = promise.get_future();
    ASSERT_TRUE(future.is_ready());

    std::thread::id ranOn;
    auto next = future.then([&](Future<int> done) {
        ranOn = std::this_thread::get_id();
        return done.get() + 1;
    });

    EXPECT_EQ(std::this_thread::get_id(), ranOn);
    // then consumes the future it is called on.
    EXPECT_FALSE(future.valid());
    ASSERT_TRUE(next.is_ready());
    EXPECT_EQ(21, next.get());
}

TEST(Future, ThenRunsOnTheAnsweringThreadWhenTheValueComesLater) {
    Promise<std::string> promise;
    std::thread::id ranOn;
    auto next = promise.get_future().then([&](Future<std::string> done) {
        ranOn = std::this_thread::get_id();
        EXPECT_EQ("answer", done.get());
    });
    // Attached before any value, so nothing is ready yet.
    EXPECT_FALSE(next.is_ready());

    std::thread answering([&] { promise.set_value("answer"); });
    const auto answeringId = answering.get_id();
    answering.join();

    // ranOn is read after join, so the continuation's write is visible here.
    EXPECT_EQ(answeringId, ranOn);
    ASSERT_TRUE(next.is_ready());
    next.get();
}

TEST(Future, ErrorsTravelThroughGetAndThen) {
    Promise<int> failing;
    auto seen = failing.get_future().then([](Future<int> done) {
        try {
            done.get();
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string("no error");
    });
    // The exception is set after then was attached, and the continuation catches it from get.
    failing.set_exception(std::make_exception_ptr(std::runtime_error("no answer")));
    EXPECT_EQ("no answer", seen.get());

    Promise<void> answered;
    // An exception thrown by a continuation lands in the future then returned.
    auto throwing = answered.get_future().then([](Future<void>) -> int { throw std::logic_error("continuation"); });
    answered.set_value();
    EXPECT_THROW(throwing.get(), std::logic_error);
}

TEST(Future, GetBlocksUntilTheAnswerArrives) {
    Promise<int> promise;
    auto future = promise.get_future();
    std::promise<void> waiting;
    auto got = std::async(std::launch::async, [&] {
        // Signals that the task has started before the value is set; get may then wait for it.
        waiting.set_value();
        return future.get();
    });
    waiting.get_future().wait();
    promise.set_value(7);
    EXPECT_EQ(7, got.get());
}

TEST(Future, MisuseIsReportedAsFutureErrors) {
    EXPECT_EQ(std::future_errc::no_state, errorOf([] { Future<int>().get(); }));
    EXPECT_EQ(std::future_errc::no_state, errorOf([] { Future<void>().then([](Future<void>) {}); }));
    EXPECT_EQ(std::future_errc::no_state, errorOf([] {
                  Promise<int> promise;
                  promise.set_value(1);
                  auto future = promise.get_future();
                  future.get();
                  // The first get consumed the state, so the second has none.
                  future.get();
              }));
    EXPECT_EQ(std::future_errc::future_already_retrieved, errorOf([] {
                  Promise<int> promise;
                  auto first = promise.get_future();
                  // A promise hands out its future only once.
                  promise.get_future();
              }));
    EXPECT_EQ(std::future_errc::promise_already_satisfied, errorOf([] {
                  Promise<int> promise;
                  promise.set_value(1);
                  promise.set_value(2);
              }));
    EXPECT_EQ(std::future_errc::broken_promise, errorOf([] {
                  Future<int> orphan;
                  {
                      Promise<int> promise;
                      orphan = promise.get_future();
                  }
                  // The promise died unsatisfied at the end of the block above.
                  orphan.get();
              }));
}

}  // namespace
