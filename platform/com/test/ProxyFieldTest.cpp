/*
 * Tests of one proxy field as a subscriber sees it, on a fake vehicle bus that offers the ACC
 * service. The fixture finds the first ACC handle, builds an ACCProxy and gives its notifications
 * field a receive handler that only counts calls in a Recorder; tests read the value through
 * Update and GetCachedSamples. In the default manual-pump mode, announcements queued by publish, a
 * released hold or a returning service reach the handler only when the test calls pump; one
 * fixture runs the bus on platform threads instead. Together the tests cover each kind of
 * delivery, subscription state under holds, withdrawal and injected faults, destruction of the
 * proxy, and every Get reply mode.
 */
#include <ThreadSafety/testing/Recorder.h>

#include <ara/com/testing/FakeVehicleBus.h>

#include <kpx/services/acc/ACCProxy.h>
#include <kpx/services/odometry/OdometryProxy.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <string>
#include <thread>
#include <vector>

namespace {

using ara::com::InstanceIdentifier;
using ara::com::SubscriptionState;
using ara::com::internal::FieldChannel;
using ara::com::testing::FakeVehicleBus;
using ara::com::testing::GetReply;
using kpx::services::acc::datatypes::DT_ACC_notifications_type;
using AccNotification = kpx::services::acc::datatypes::DT_notifications_struct;
using kpx::services::acc::proxy::ACCProxy;
using Sample = std::vector<AccNotification>;

// Wraps one element into a sample; the type is cast from a plain integer so a test can pass any
// raw value.
Sample sampleOf(std::uint32_t type, std::uint32_t value) {
    AccNotification element;
    element.type = static_cast<DT_ACC_notifications_type>(type);
    element.value = value;
    return {element};
}

// The first handle that a search on the bus reports for the service.
template <class Proxy>
typename Proxy::HandleType firstHandle(FakeVehicleBus& bus, FakeVehicleBus::Threading threading) {
    // The search handler is called again on every change of the list, but a promise may be set
    // only once (a second set_value throws std::future_error), so done lets only the first
    // non-empty list through.
    std::promise<typename Proxy::HandleType> found;
    bool done = false;
    auto search = Proxy::StartFindService(
        [&](ara::com::ServiceHandleContainer<typename Proxy::HandleType> handles) {
            if (!handles.empty() && !done) {
                done = true;
                found.set_value(handles.front());
            }
        },
        InstanceIdentifier("*"));
    // In manual-pump mode the search reports only during pump, so without this call the get()
    // below would wait forever; on platform threads the report arrives by itself.
    if (threading == FakeVehicleBus::Threading::kManualPump) {
        bus.pump();
    }
    // Blocks until a non-empty list was reported.
    auto handle = found.get_future().get();
    // The handler captures found and done by reference, so the search is stopped before those
    // locals go out of scope.
    Proxy::StopFindService(search);
    return handle;
}

class ProxyField : public ::testing::Test {
protected:
    // Offering before the search lets firstHandle find the service, and the receive handler is set
    // before any test subscribes, so every announcement is counted.
    explicit ProxyField(FakeVehicleBus::Threading threading = FakeVehicleBus::Threading::kManualPump)
        : bus_(threading) {
        bus_.offer("ACC");
        proxy_ = std::make_unique<ACCProxy>(firstHandle<ACCProxy>(bus_, threading));
        proxy_->notifications.SetReceiveHandler([this] { received_.add(1); });
    }

    // The bus side of the field: tests publish, hold, fail and count calls through it.
    FieldChannel& channel() { return bus_.field("ACC", "notifications"); }
    auto& field() { return proxy_->notifications; }

    // Members are destroyed in reverse order, so proxy_ goes before received_ and bus_; the
    // handler captures this and counts into received_, which therefore outlives every proxy
    // callback.
    FakeVehicleBus bus_;
    qev::testing::Recorder<int> received_;
    std::unique_ptr<ACCProxy> proxy_;
};

// The value already on the channel is not announced inside Subscribe; the handler runs only at the
// next pump, and Update then fetches that value.
TEST_F(ProxyField, SubscribeNeverCallsTheReceiveHandlerItself) {
    channel().publish(sampleOf(1, 10));
    field().Subscribe(1);
    EXPECT_EQ(0u, received_.count());

    bus_.pump();
    EXPECT_EQ(1u, received_.count()) << "the value that was there is announced on the event thread";
    ASSERT_TRUE(field().Update());
    EXPECT_EQ(sampleOf(1, 10), *field().GetCachedSamples().at(0));
}

// One way the bus side can deliver: updated is what Update must return, firstIsNull whether the
// single cached entry is a null pointer, elements the size of a non-null entry.
struct Delivery {
    std::string name;
    std::function<void(FieldChannel&)> publish;
    bool updated;
    bool firstIsNull;
    std::size_t elements;
};

class ProxyFieldDelivery : public ProxyField, public ::testing::WithParamInterface<Delivery> {};

// Every case causes exactly one handler call; only for a signal without sample does Update return
// false, and then the cache stays empty.
TEST_P(ProxyFieldDelivery, WhatArrivesIsWhatUpdateAndTheCacheShow) {
    field().Subscribe(1);
    GetParam().publish(channel());
    bus_.pump();

    EXPECT_EQ(1u, received_.count());
    ASSERT_EQ(GetParam().updated, field().Update());
    const auto cached = field().GetCachedSamples();
    if (!GetParam().updated) {
        EXPECT_TRUE(cached.empty());
        return;
    }
    ASSERT_EQ(1u, cached.size());
    EXPECT_EQ(GetParam().firstIsNull, cached.front() == nullptr);
    if (cached.front()) {
        EXPECT_EQ(GetParam().elements, cached.front()->size());
    }
}

// The last lambda makes each Delivery's name the test name; an empty vector is a real sample with
// zero elements, while a null sample is cached as a null pointer.
INSTANTIATE_TEST_SUITE_P(
    Samples, ProxyFieldDelivery,
    ::testing::Values(Delivery{"Sample", [](FieldChannel& c) { c.publish(sampleOf(2, 3)); }, true, false, 1},
                      Delivery{"EmptyVector", [](FieldChannel& c) { c.publish(Sample{}); }, true, false, 0},
                      Delivery{"NullSample", [](FieldChannel& c) { c.publishNullSample(); }, true, true, 0},
                      Delivery{"SignalWithoutSample", [](FieldChannel& c) { c.signalWithoutSample(); }, false, false, 0}),
    [](const auto& tested) { return tested.param.name; });

// Two publishes before one pump give two handler calls, but with a cache of one (Subscribe(1)) the
// first Update keeps only the sample with value 2, and the second Update finds nothing left.
TEST_F(ProxyField, TheCacheOfOneKeepsTheNewestSample) {
    field().Subscribe(1);
    channel().publish(sampleOf(1, 1));
    channel().publish(sampleOf(1, 2));
    bus_.pump();

    EXPECT_EQ(2u, received_.count());
    ASSERT_TRUE(field().Update());
    ASSERT_EQ(1u, field().GetCachedSamples().size());
    EXPECT_EQ(sampleOf(1, 2), *field().GetCachedSamples().front());
    EXPECT_FALSE(field().Update()) << "the second announcement finds nothing new";
}

// The announcement queued by the publish before Unsubscribe still reaches the handler at pump and
// Update still gets its sample; the publish after it adds no call, and the channel saw one
// subscribe and one unsubscribe.
TEST_F(ProxyField, UnsubscribeEndsNewAnnouncementsButNotOneAlreadyMade) {
    field().Subscribe(1);
    channel().publish(sampleOf(1, 1));
    field().Unsubscribe();
    EXPECT_EQ(SubscriptionState::kNotSubscribed, field().GetSubscriptionState());
    bus_.pump();
    EXPECT_EQ(1u, received_.count()) << "announced before Unsubscribe";
    EXPECT_TRUE(field().Update());

    channel().publish(sampleOf(1, 2));
    bus_.pump();
    EXPECT_EQ(1u, received_.count());
    EXPECT_FALSE(field().Update());
    EXPECT_EQ(1u, channel().subscribeCalls());
    EXPECT_EQ(1u, channel().unsubscribeCalls());
}

// While the channel holds subscriptions pending, the published value is not announced; releasing
// the hold makes the state subscribed and the next pump announces it, so the count goes 0 to 1.
TEST_F(ProxyField, SubscriptionsWaitWhileTheServiceIsAwayOrHeldPending) {
    channel().holdSubscriptionsPending(true);
    field().Subscribe(1);
    EXPECT_EQ(SubscriptionState::kSubscriptionPending, field().GetSubscriptionState());
    channel().publish(sampleOf(1, 1));
    bus_.pump();
    EXPECT_EQ(0u, received_.count());

    channel().holdSubscriptionsPending(false);
    EXPECT_EQ(SubscriptionState::kSubscribed, field().GetSubscriptionState());
    bus_.pump();
    EXPECT_EQ(1u, received_.count());

    // Withdrawing turns the subscription pending, and offering again restores it without another
    // Subscribe; the value on the channel is announced once more, so the count reaches 2.
    bus_.withdraw("ACC");
    EXPECT_EQ(SubscriptionState::kSubscriptionPending, field().GetSubscriptionState());
    bus_.offer("ACC");
    EXPECT_EQ(SubscriptionState::kSubscribed, field().GetSubscriptionState());
    bus_.pump();
    EXPECT_EQ(2u, received_.count()) << "the value is announced again when the service returns";
}

// The injected error comes out of Subscribe unchanged and leaves the field unsubscribed; clearing
// it with nullptr lets the second Subscribe succeed.
TEST_F(ProxyField, InjectedSubscribeAndUnsubscribeFaultsAreThrownAndCounted) {
    channel().failSubscribe(std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::device_or_resource_busy))));
    EXPECT_THROW(field().Subscribe(1), std::system_error);
    EXPECT_EQ(SubscriptionState::kNotSubscribed, field().GetSubscriptionState());

    channel().failSubscribe(nullptr);
    field().Subscribe(1);
    // A failed Unsubscribe throws and keeps the subscription; both Subscribe attempts and the
    // failed Unsubscribe reached the channel, giving the counts 2 and 1.
    channel().failUnsubscribe(FakeVehicleBus::injectedFault());
    EXPECT_THROW(field().Unsubscribe(), std::runtime_error);
    EXPECT_EQ(SubscriptionState::kSubscribed, field().GetSubscriptionState());
    EXPECT_EQ(2u, channel().subscribeCalls());
    EXPECT_EQ(1u, channel().unsubscribeCalls());
}

// Publishing queues an announcement; resetting the proxy before pump must drop it, and because
// received_ outlives the proxy a stray call would still be counted here.
TEST_F(ProxyField, ADestroyedProxyGetsNoQueuedReceiveCall) {
    field().Subscribe(1);
    channel().publish(sampleOf(1, 1));
    proxy_.reset();
    bus_.pump();
    EXPECT_EQ(0u, received_.count());
}

// The same fixture with the bus delivering on its own threads, so handler calls happen without
// pump.
class ProxyFieldOnPlatformThreads : public ProxyField {
protected:
    ProxyFieldOnPlatformThreads() : ProxyField(FakeVehicleBus::Threading::kPlatformThreads) {}
};

// The handler blocks until release is set, and a second thread destroys the proxy meanwhile;
// waitForCount(1) returns true within its deadline only if the reset returned while the handler
// was still blocked.
TEST_F(ProxyFieldOnPlatformThreads, DestroyingAProxyDoesNotWaitForARunningReceiveHandler) {
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    field().SetReceiveHandler([&] {
        entered.set_value();
        released.wait();
    });
    field().Subscribe(1);
    channel().publish(sampleOf(1, 1));
    ASSERT_EQ(std::future_status::ready, entered.get_future().wait_for(std::chrono::seconds(10)));

    qev::testing::Recorder<int> destroyed;
    std::thread destroyer([&] {
        proxy_.reset();
        destroyed.add(1);
    });
    const bool destroyedWhileHandlerRan = destroyed.waitForCount(1);
    // Releasing only after the check lets the blocked handler finish, so destroyer can be joined
    // and the bus can go idle.
    release.set_value();
    destroyer.join();
    EXPECT_TRUE(destroyedWhileHandlerRan);
    EXPECT_TRUE(bus_.waitIdle());
}

// One Get reply mode: whether the future is ready right after Get and after one pump, what thenDo
// then does on the channel, and whether the future ends up holding an exception.
struct GetCase {
    std::string name;
    GetReply reply;
    bool readyAtOnce;
    bool readyAfterPump;
    std::function<void(FieldChannel&)> thenDo;
    bool fails;
};

class FieldGet : public ProxyField, public ::testing::WithParamInterface<GetCase> {};

// The exception given to setGetReply is what kFail answers with; every case ends with exactly one
// Get reaching the channel and none left pending.
TEST_P(FieldGet, GetIsAnsweredAsTheFieldIsToldTo) {
    channel().publish(sampleOf(5, 6));
    channel().setGetReply(GetParam().reply, std::make_exception_ptr(std::runtime_error("refused")));

    auto future = field().Get();
    EXPECT_EQ(GetParam().readyAtOnce, future.is_ready());
    bus_.pump();
    EXPECT_EQ(GetParam().readyAfterPump, future.is_ready());
    GetParam().thenDo(channel());
    ASSERT_TRUE(future.is_ready());
    if (GetParam().fails) {
        EXPECT_THROW(future.get(), std::runtime_error);
    } else {
        EXPECT_EQ(sampleOf(5, 6), future.get());
    }
    EXPECT_EQ(1u, channel().getCalls());
    EXPECT_EQ(0u, channel().pendingGets());
}

// For cases already settled by the pump.
const auto nothing = [](FieldChannel&) {};

// kAnswerAtOnce is ready inside Get, kAnswerOnEventThread only after pump, kFail at once with the
// refused error; kNever stays unready until thenDo answers or fails the single pending Get, which
// each call reports as 1.
INSTANTIATE_TEST_SUITE_P(
    Replies, FieldGet,
    ::testing::Values(GetCase{"AnswerAtOnce", GetReply::kAnswerAtOnce, true, true, nothing, false},
                      GetCase{"AnswerOnEventThread", GetReply::kAnswerOnEventThread, false, true, nothing, false},
                      GetCase{"Fail", GetReply::kFail, true, true, nothing, true},
                      GetCase{"NeverThenAnswered", GetReply::kNever, false, false,
                              [](FieldChannel& c) { EXPECT_EQ(1u, c.answerPendingGets()); }, false},
                      GetCase{"NeverThenFailed", GetReply::kNever, false, false,
                              [](FieldChannel& c) {
                                  EXPECT_EQ(1u, c.failPendingGets(std::make_exception_ptr(std::runtime_error("late"))));
                              },
                              true}),
    [](const auto& tested) { return tested.param.name; });

// The default reply is there at once, so the continuation given to then runs inside then and its
// future is ready; a field that was never published answers an empty vector.
TEST(FieldGetOfOdometry, AnAnswerThatIsThereRunsTheContinuationInsideThen) {
    FakeVehicleBus bus;
    bus.offer("Odometry");
    kpx::services::odometry::proxy::OdometryProxy proxy(
        firstHandle<kpx::services::odometry::proxy::OdometryProxy>(bus, FakeVehicleBus::Threading::kManualPump));

    bool ran = false;
    auto done = proxy.speeds.Get().then([&](auto answer) {
        ran = true;
        EXPECT_TRUE(answer.get().empty()) << "a field without a value answers an empty vector";
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(done.is_ready());

    // With kNever, the future returned by then is dropped at the end of the block, yet the Get
    // stays pending, and answering it still runs the continuation.
    bus.field("Odometry", "speeds").setGetReply(GetReply::kNever);
    ran = false;
    {
        auto dropped = proxy.speeds.Get().then([&](auto) { ran = true; });
    }
    EXPECT_EQ(1u, bus.field("Odometry", "speeds").pendingGets());
    EXPECT_EQ(1u, bus.field("Odometry", "speeds").answerPendingGets());
    EXPECT_TRUE(ran) << "a continuation runs even when its own future was dropped";
}

}  // namespace
