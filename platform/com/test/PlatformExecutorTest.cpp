// A platform thread whose last owner goes away inside one of its own tasks: the executor is then
// destroyed on that thread, which must end quietly instead of ending the process.

#include <ara/com/internal/PlatformExecutor.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

namespace {

using ara::com::internal::PlatformExecutor;
using namespace std::chrono_literals;

/// Holds the last reference to an executor and says when it let it go.
struct LastOwner {
    std::shared_ptr<PlatformExecutor> executor;
    std::promise<void> released;
    ~LastOwner() {
        executor.reset();
        released.set_value();
    }
};

TEST(PlatformExecutor, DestroyedByItsOwnTaskItEndsItsThreadAndDropsTheRest) {
    auto executor = std::make_shared<PlatformExecutor>(PlatformExecutor::Mode::kOwnThread);
    std::promise<void> open;
    auto gate = open.get_future().share();
    auto owner = std::make_shared<LastOwner>();
    owner->executor = executor;
    auto released = owner->released.get_future();
    std::promise<void> laterRan;
    auto later = laterRan.get_future();

    // The running task's closure ends up holding the only reference.
    executor->post([owner = std::move(owner), gate] { gate.wait(); });
    executor->post([&laterRan] { laterRan.set_value(); });
    executor.reset();
    open.set_value();

    ASSERT_EQ(std::future_status::ready, released.wait_for(10s));
    EXPECT_EQ(std::future_status::timeout, later.wait_for(0ms)) << "queued work is dropped with the executor";
}

TEST(PlatformExecutor, ResetInsideATaskTheTaskStillFinishes) {
    auto executor = std::make_shared<PlatformExecutor>(PlatformExecutor::Mode::kOwnThread);
    std::promise<void> open;
    auto gate = open.get_future().share();
    std::promise<void> finished;
    auto done = finished.get_future();
    executor->post([&executor, &finished, gate] {
        gate.wait();  // the test has let go of the executor by now
        executor.reset();
        finished.set_value();
    });
    open.set_value();
    ASSERT_EQ(std::future_status::ready, done.wait_for(10s));
    EXPECT_EQ(nullptr, executor);
}

}  // namespace
