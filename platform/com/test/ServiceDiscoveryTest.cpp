/*
 * Tests of service discovery on the fake bus: StartFindService handlers record every list of
 * matching handles, and a proxy built from a handle subscribes to its notifications field. The
 * full round trip runs in both threading modes, where settle either pumps on the test thread or
 * waits for the platform threads to go idle. The remaining tests pump by hand and check when a
 * search reports, that StopFindService waits for a handler in progress and may be called from
 * inside one, where thrown handler exceptions and proxy construction faults end up, and that
 * unknown names are refused.
 */
#include <ThreadSafety/testing/Recorder.h>

#include <ara/com/testing/FakeVehicleBus.h>

#include <kpx/services/acc/ACCProxy.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using ara::com::InstanceIdentifier;
using ara::com::SubscriptionState;
using ara::com::testing::FakeVehicleBus;
using kpx::services::acc::datatypes::DT_ACC_notifications_type;
using AccNotification = kpx::services::acc::datatypes::DT_notifications_struct;
using kpx::services::acc::proxy::ACCProxy;
using Handles = std::vector<ACCProxy::HandleType>;
using Threading = FakeVehicleBus::Threading;

// One element with its type cast from a plain integer.
AccNotification notification(std::uint32_t type, std::uint32_t value) {
    AccNotification element;
    element.type = static_cast<DT_ACC_notifications_type>(type);
    element.value = value;
    return element;
}

// Reduces handles to their instance ids so expected lists read as strings.
std::vector<std::string> instancesOf(const Handles& handles) {
    std::vector<std::string> instances;
    for (const auto& handle : handles) {
        instances.emplace_back(handle.GetInstanceId().ToString());
    }
    return instances;
}

// Parameterized by threading mode, so the same sequence runs on the test thread and on platform
// threads.
class ServiceRoundTrip : public ::testing::TestWithParam<Threading> {
protected:
    // Lets the platform act: in manual-pump mode on this thread, else on its own threads.
    void settle() {
        if (GetParam() == Threading::kManualPump) {
            bus_.pump();
        } else {
            // An ASSERT inside a void helper returns only from settle, so the calling test
            // continues after a failure here.
            ASSERT_TRUE(bus_.waitIdle());
        }
    }

    // The bus is built in the mode the test parameter names.
    FakeVehicleBus bus_{GetParam()};
};

TEST_P(ServiceRoundTrip, OfferFindSubscribeReceiveAndWithdraw) {
    qev::testing::Recorder<Handles> found;
    auto search = ACCProxy::StartFindService([&](Handles handles) { found.add(std::move(handles)); },
                                             InstanceIdentifier("*"));
    settle();
    ASSERT_TRUE(found.waitForCount(1));
    // The first report comes at start even when nothing is offered, so a later report is found at
    // index 1.
    EXPECT_TRUE(found.items().at(0).empty()) << "the search reports once at start, also with no instance";

    bus_.offer("ACC");
    settle();
    ASSERT_TRUE(found.waitForCount(2));
    const auto handles = found.items().at(1);
    ASSERT_EQ(1u, handles.size());

    auto proxy = std::make_unique<ACCProxy>(handles.front());
    qev::testing::Recorder<int> received;
    proxy->notifications.SetReceiveHandler([&] { received.add(1); });
    EXPECT_EQ(SubscriptionState::kNotSubscribed, proxy->notifications.GetSubscriptionState());
    proxy->notifications.Subscribe(1);
    EXPECT_EQ(SubscriptionState::kSubscribed, proxy->notifications.GetSubscriptionState());

    const std::vector<AccNotification> sample{notification(3, 40), notification(4, 0)};
    bus_.field("ACC", "notifications").publish(sample);
    settle();
    ASSERT_TRUE(received.waitForCount(1));
    // Update takes the two-element sample once; the second Update reports false because nothing
    // arrived in between.
    ASSERT_TRUE(proxy->notifications.Update());
    const auto cached = proxy->notifications.GetCachedSamples();
    ASSERT_EQ(1u, cached.size());
    ASSERT_NE(nullptr, cached.front());
    EXPECT_EQ(sample, *cached.front());
    EXPECT_FALSE(proxy->notifications.Update()) << "nothing new arrived";

    bus_.withdraw("ACC");
    settle();
    ASSERT_TRUE(found.waitForCount(3));
    EXPECT_TRUE(found.items().at(2).empty());
    // A withdrawn service makes the search report an empty list and leaves the subscription
    // pending rather than ended.
    EXPECT_EQ(SubscriptionState::kSubscriptionPending, proxy->notifications.GetSubscriptionState());

    ACCProxy::StopFindService(search);
    bus_.offer("ACC");
    settle();
    // After StopFindService the new offer adds no report, so the count stays at three; the channel
    // saw one subscribe call and one proxy was constructed for ACC.
    EXPECT_EQ(3u, found.count()) << "a stopped search reports nothing more";
    EXPECT_EQ(1u, bus_.field("ACC", "notifications").subscribeCalls());
    EXPECT_EQ(1u, bus_.proxyConstructions("ACC"));
}

INSTANTIATE_TEST_SUITE_P(BothThreadingModes, ServiceRoundTrip,
                         ::testing::Values(Threading::kManualPump, Threading::kPlatformThreads));

// All reports are delivered at the single pump. The wildcard search sees the start report, then
// instance 1, then 1 and 2, nothing for the repeated offer or the other service, then 2 after
// withdrawal; the search for instance 2 reports only at start and when 2 appears, since changes to
// instance 1 leave its list alone.
TEST(ServiceDiscovery, SearchReportsTheCompleteListOfMatchingInstancesOnlyWhenItChanges) {
    FakeVehicleBus bus;
    qev::testing::Recorder<std::vector<std::string>> any;
    qev::testing::Recorder<std::vector<std::string>> second;
    auto anySearch = ACCProxy::StartFindService([&](Handles h) { any.add(instancesOf(h)); }, InstanceIdentifier("*"));
    auto secondSearch =
        ACCProxy::StartFindService([&](Handles h) { second.add(instancesOf(h)); }, InstanceIdentifier("2"));

    bus.offer("ACC", "1");
    bus.offer("ACC", "2");
    bus.offer("ACC", "1");  // already offered: no change
    bus.offer("Airbag");    // another service
    bus.withdraw("ACC", "1");
    bus.pump();

    using List = std::vector<std::string>;
    EXPECT_EQ((std::vector<List>{{}, {"1"}, {"1", "2"}, {"2"}}), any.items());
    EXPECT_EQ((std::vector<List>{{}, {"2"}}), second.items());
    ACCProxy::StopFindService(anySearch);
    ACCProxy::StopFindService(secondSearch);
}

// The handler blocks on released, and a second thread calls StopFindService; the bus confirms that
// one stop is waiting for the handler before the test lets the handler go.
TEST(ServiceDiscovery, StopFindServiceWaitsForTheHandlerCallInProgress) {
    FakeVehicleBus bus(Threading::kPlatformThreads);
    std::promise<void> entered;
    std::promise<void> release;
    auto released = release.get_future().share();
    // Atomic because the platform thread writes it and the stopper thread reads it.
    std::atomic<bool> handlerFinished{false};
    auto search = ACCProxy::StartFindService(
        [&](Handles) {
            entered.set_value();
            released.wait();
            handlerFinished = true;
        },
        InstanceIdentifier("*"));
    ASSERT_EQ(std::future_status::ready, entered.get_future().wait_for(std::chrono::seconds(10)));

    bool finishedWhenStopReturned = false;
    std::thread stopper([&] {
        ACCProxy::StopFindService(search);
        // Read right after StopFindService returns, so it is true only if the stop waited for the
        // handler to finish.
        finishedWhenStopReturned = handlerFinished;
    });
    const bool stopWaited = bus.waitForStopsWaitingForHandler(1);
    release.set_value();
    stopper.join();

    EXPECT_TRUE(stopWaited);
    EXPECT_TRUE(finishedWhenStopReturned);
}

// search is captured by reference and assigned after StartFindService returns; the handler first
// runs at pump, when search already holds the handle. Stopping from inside the handler ends the
// search, so the later offer brings no second call.
TEST(ServiceDiscovery, AHandlerMayStopItsOwnSearch) {
    FakeVehicleBus bus;
    ara::com::FindServiceHandle search;
    int calls = 0;
    search = ACCProxy::StartFindService(
        [&](Handles) {
            ++calls;
            ACCProxy::StopFindService(search);
        },
        InstanceIdentifier("*"));
    bus.pump();
    bus.offer("ACC");
    bus.pump();
    EXPECT_EQ(1, calls);
}

// The start report is an empty list, so the handler throws; the bus counts the exception as
// escaped and keeps delivering, as the next offer shows.
TEST(ServiceDiscovery, ProxyConstructionFaultsAndHandlerExceptionsStayWhereTheyBelong) {
    FakeVehicleBus bus;
    Handles handles;
    auto search = ACCProxy::StartFindService(
        [&](Handles h) {
            handles = std::move(h);
            if (handles.empty()) {
                throw std::runtime_error("handler failed");
            }
        },
        InstanceIdentifier("*"));
    bus.pump();
    EXPECT_EQ(1u, bus.escapedExceptions()) << "the platform thread survives a throwing handler";

    bus.offer("ACC");
    bus.pump();
    ASSERT_EQ(1u, handles.size());
    // An injected construction fault comes out of the ACCProxy constructor; after clearing it a
    // proxy is built, and both attempts are counted.
    bus.failProxyConstruction("ACC", std::make_exception_ptr(std::logic_error("no proxy")));
    EXPECT_THROW(ACCProxy{handles.front()}, std::logic_error);
    bus.failProxyConstruction("ACC", nullptr);
    EXPECT_NO_THROW(ACCProxy{handles.front()});
    EXPECT_EQ(2u, bus.proxyConstructions("ACC"));
    ACCProxy::StopFindService(search);
}

// Names must match exactly: "Carbody" and "Doors" are refused, and publishing a vector of the
// wrong element type is refused too.
TEST(ServiceDiscovery, UnknownNamesAreRefused) {
    FakeVehicleBus bus;
    EXPECT_THROW(bus.offer("Carbody"), std::invalid_argument);
    EXPECT_THROW(bus.field("CarBody", "Doors"), std::invalid_argument);
    EXPECT_THROW(bus.field("ACC", "notifications").publish(std::vector<int>{1}), std::invalid_argument);
}

}  // namespace
