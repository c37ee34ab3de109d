/*
 * Tests SkeletonBase through a small EchoSkeleton and a SkeletonClient that reaches it by the name
 * "Echo" and instance "1". Calls, gets and subscriptions work only while the skeleton is offered.
 * Exceptions and dropped promises reach the caller's future. One instance can be offered by one
 * skeleton at a time, and events sent while withdrawn are lost. The skeleton's mutex and condition
 * variable are shared between platform threads and test threads, so a test that touches handedOn
 * locks the mutex first.
 */
#include <ara/com/internal/SkeletonBase.h>
#include <ara/com/internal/SkeletonEvent.h>
#include <ara/com/testing/SkeletonClient.h>
#include <kpx/services/diagnosticnotification/DiagnosticNotificationSkeleton.h>
#include <kpx/services/triggernotification/TriggerNotificationSkeleton.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using ara::com::InstanceIdentifier;
using ara::com::MethodCallProcessingMode;
using ara::core::Future;
using ara::core::Promise;

// Bounds every wait in these tests, so a call that never arrives fails its test after ten seconds
// instead of hanging it.
constexpr auto kDeadline = std::chrono::seconds(10);

// A small offered service: one method answered at once, one answered later by whoever
// receives its promise, and one event.
class EchoSkeleton final : public ara::com::internal::SkeletonBase {
public:
    // The default mode, kEventSingleThread, is the single-thread case that
    // EventModeServesCallsOnSeveralThreadsAtOnce contrasts by passing kEvent explicitly.
    explicit EchoSkeleton(MethodCallProcessingMode mode = MethodCallProcessingMode::kEventSingleThread)
        : SkeletonBase("Echo", InstanceIdentifier("1"), mode) {}
    // Withdraws the offer while the derived members still exist; every test offers the same "Echo"
    // instance "1", which a skeleton still offering would block.
    ~EchoSkeleton() override { StopOfferService(); }

    Future<std::string> echo(const std::string& text) {
        Promise<std::string> promise;
        // The answer names the thread the call ran on; testThread was captured at construction, so
        // a call dispatched to a platform thread yields "hello from platform".
        promise.set_value(text + " from " + (std::this_thread::get_id() == testThread ? "test" : "platform"));
        return promise.get_future();
    }

    Future<int> answerLater(int value) {
        Promise<int> promise;
        // The future has to be taken before the promise is moved into handedOn, because the caller
        // keeps only the future.
        auto future = promise.get_future();
        // A platform thread runs this while the test may read handedOn, so the push happens under
        // the lock and wakes waitForHandedOn.
        std::lock_guard<std::mutex> lock(mutex);
        handedOn.emplace_back(std::move(promise), value);
        changed.notify_all();
        return future;
    }

    // Throws instead of returning a future, so the test checks that the exception still reaches
    // the client's future with its type kept.
    Future<int> fail(int) { throw std::logic_error("method failed"); }

    // Answers whether `count` calls of it were running at the same time.
    Future<bool> meet(int count) {
        std::unique_lock<std::mutex> lock(mutex);
        ++meeting;
        changed.notify_all();
        Promise<bool> promise;
        // wait_for releases the lock while waiting and yields false at the deadline. With count 2
        // on a single method thread, the first call blocks and the second never starts, so the
        // first would answer false after ten seconds.
        promise.set_value(changed.wait_for(lock, kDeadline, [&] { return meeting >= count; }));
        return promise.get_future();
    }

    // client().call returns only a future, so this tells the test when answerLater has actually
    // run and its promise is in handedOn.
    bool waitForHandedOn(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kDeadline, [&] { return handedOn.size() >= count; });
    }

    ara::com::internal::SkeletonEvent<std::string> changedEvent{*this, "changed"};
    // Initialised on the constructing thread, which in every test here is the test thread.
    std::thread::id testThread = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable changed;
    // Promises kept by answerLater, each with the argument of its call, in order of arrival;
    // guarded by mutex.
    std::vector<std::pair<Promise<int>, int>> handedOn;
    // How many meet calls have started; guarded by mutex and never reset.
    int meeting = 0;
};

using EchoClient = ara::com::testing::SkeletonClient<EchoSkeleton>;

// Builds a new client for the name and instance the skeleton offers, so tests can use several
// clients against one skeleton.
EchoClient client() { return EchoClient("Echo", InstanceIdentifier("1")); }

TEST(Skeleton, MethodCallsReachOnlyAnOfferedSkeletonAndRunOnAPlatformThread) {
    EchoSkeleton skeleton;
    auto echo = client();
    EXPECT_FALSE(echo.offered());
    // While the skeleton is not offered, the call's future holds runtime_error, which get
    // rethrows.
    EXPECT_THROW(echo.call(&EchoSkeleton::echo, std::string("hello")).get(), std::runtime_error);

    skeleton.OfferService();
    EXPECT_TRUE(echo.offered());
    EXPECT_EQ("hello from platform", echo.call(&EchoSkeleton::echo, std::string("hello")).get());

    skeleton.StopOfferService();
    EXPECT_FALSE(echo.offered());
    EXPECT_THROW(echo.call(&EchoSkeleton::echo, std::string("hello")).get(), std::runtime_error);

    // A stopped skeleton can be offered again and serves calls as before.
    skeleton.OfferService();
    EXPECT_EQ("again from platform", echo.call(&EchoSkeleton::echo, std::string("again")).get());
}

TEST(Skeleton, AHandedOnPromiseAnswersTheClientFromAnotherThread) {
    EchoSkeleton skeleton;
    skeleton.OfferService();
    auto future = client().call(&EchoSkeleton::answerLater, 41);
    ASSERT_TRUE(skeleton.waitForHandedOn(1));
    // The promise sits unanswered in handedOn, so the future is not ready yet.
    EXPECT_FALSE(future.is_ready());

    // Answers from a thread that is neither the test's nor the platform's, under the shared lock:
    // 41 + 1 gives the 42 expected below.
    std::thread answering([&] {
        std::lock_guard<std::mutex> lock(skeleton.mutex);
        auto& [promise, value] = skeleton.handedOn.front();
        promise.set_value(value + 1);
    });
    answering.join();
    EXPECT_EQ(42, future.get());
}

TEST(Skeleton, FailuresOfAMethodReachTheClient) {
    EchoSkeleton skeleton;
    skeleton.OfferService();
    EXPECT_THROW(client().call(&EchoSkeleton::fail, 1).get(), std::logic_error);

    // A promise given up unanswered breaks the client's future.
    auto future = client().call(&EchoSkeleton::answerLater, 1);
    ASSERT_TRUE(skeleton.waitForHandedOn(1));
    {
        std::lock_guard<std::mutex> lock(skeleton.mutex);
        // Destroying the unanswered promise breaks it, so the client's get throws
        // std::future_error.
        skeleton.handedOn.clear();
    }
    EXPECT_THROW(future.get(), std::future_error);
}

TEST(Skeleton, ASecondSkeletonCannotOfferTheSameInstance) {
    EchoSkeleton first;
    EchoSkeleton second;
    first.OfferService();
    // The failed offer leaves the second skeleton unoffered; once the first withdraws, the same
    // offer succeeds.
    EXPECT_THROW(second.OfferService(), std::runtime_error);
    EXPECT_FALSE(second.isOffered());
    first.StopOfferService();
    second.OfferService();
    EXPECT_TRUE(client().offered());
}

TEST(Skeleton, EventsReachSubscribersOnlyWhileOffered) {
    EchoSkeleton skeleton;
    std::vector<std::string> received;
    // Subscribing is refused while nothing is offered.
    EXPECT_FALSE(client().subscribe(&EchoSkeleton::changedEvent,
                                    std::function<void(const std::string&)>([&](const std::string&) {})));
    skeleton.OfferService();
    ASSERT_TRUE(client().subscribe(&EchoSkeleton::changedEvent, std::function<void(const std::string&)>(
                                                                     [&](const std::string& s) { received.push_back(s); })));
    skeleton.changedEvent.Send("one");
    skeleton.StopOfferService();
    // "lost" goes out while withdrawn and never arrives; the earlier subscription still holds
    // after the new offer, so "two" does. The check follows Send without a wait, so delivery is
    // expected to be finished when Send returns.
    skeleton.changedEvent.Send("lost");
    skeleton.OfferService();
    skeleton.changedEvent.Send("two");
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), received);
}

TEST(Skeleton, EventModeServesCallsOnSeveralThreadsAtOnce) {
    EchoSkeleton skeleton(MethodCallProcessingMode::kEvent);
    skeleton.OfferService();
    // Each call waits until the other one runs too, which one method thread could not do.
    auto first = client().call(&EchoSkeleton::meet, 2);
    auto second = client().call(&EchoSkeleton::meet, 2);
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
}

// A field answers get requests with the value last set, also one set before the offer, and
// sends every value set while offered to the subscribers of its change notification.
TEST(Skeleton, AFieldAnswersItsLastValueAndNotifiesItsChangesWhileOffered) {
    using kpx::services::diagnosticnotification::datatypes::DT_notifications;
    using kpx::services::diagnosticnotification::datatypes::DT_notifications_struct;
    using kpx::services::diagnosticnotification::skeleton::DiagnosticNotificationSkeleton;
    // Builds a one-element notification whose list holds the given id and whose first member is
    // empty.
    const auto value = [](std::int32_t id) {
        return DT_notifications{DT_notifications_struct{std::nullopt, std::vector<std::int32_t>{id}}};
    };
    DiagnosticNotificationSkeleton skeleton(InstanceIdentifier("1"), MethodCallProcessingMode::kEvent);
    ara::com::testing::SkeletonClient<DiagnosticNotificationSkeleton> client("DiagnosticNotification",
                                                                              InstanceIdentifier("1"));
    std::vector<DT_notifications> received;
    const std::function<void(const DT_notifications&)> record = [&](const DT_notifications& v) {
        received.push_back(v);
    };

    // A value set before the offer is kept, but gets and subscriptions are still refused until
    // OfferService.
    skeleton.notifications.Update(value(1));
    EXPECT_THROW(client.get(&DiagnosticNotificationSkeleton::notifications).get(), std::runtime_error);
    EXPECT_FALSE(client.subscribe(&DiagnosticNotificationSkeleton::notifications, record));
    skeleton.OfferService();
    EXPECT_EQ(value(1), client.get(&DiagnosticNotificationSkeleton::notifications).get());
    ASSERT_TRUE(client.subscribe(&DiagnosticNotificationSkeleton::notifications, record));

    // Set while offered and subscribed, so the value is both answered and notified.
    skeleton.notifications.Update(value(2));
    EXPECT_EQ(value(2), client.get(&DiagnosticNotificationSkeleton::notifications).get());
    skeleton.StopOfferService();
    // Set while withdrawn: later gets answer it, but it is never notified, so received holds only
    // value(2). Subscribing did not deliver value(1) either.
    skeleton.notifications.Update(value(3));
    skeleton.OfferService();
    EXPECT_EQ(value(3), client.get(&DiagnosticNotificationSkeleton::notifications).get());
    EXPECT_EQ((std::vector<DT_notifications>{value(2)}), received);
}

TEST(Skeleton, PollingModeIsRefused) {
    // Construction itself rejects kPoll, before any offer.
    EXPECT_THROW(EchoSkeleton{MethodCallProcessingMode::kPoll}, std::invalid_argument);
}

}  // namespace
