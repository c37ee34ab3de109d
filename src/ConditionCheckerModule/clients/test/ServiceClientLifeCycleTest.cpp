/*
 * These tests drive the generated ACC and CarBody service clients through a fake vehicle bus and
 * check what they log, deliver and report. ClientTrace supplies each fixture with the client, the
 * bus, the log capture, the timer advance and the trace of lines. Each test starts the client,
 * offers, withdraws or fails parts of the service on the bus, and pumps the bus so the callbacks
 * run. It advances the manual timers past the initial (5000) or general (2000) time-out and
 * compares the trace line by line. Parameterised suites cover state calls that must be refused,
 * samples that must be discarded and consumers that throw. A last test runs the bus on its own
 * threads.
 */
#include "ClientTrace.h"

#include <tq/testing/Recorder.h>

#include <ConditionCheckerModule/clients/ServiceClientACCAraImpl.h>
#include <ConditionCheckerModule/clients/ServiceClientCarBodyAraImpl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

using ara::com::testing::FakeVehicleBus;
using kpx::services::acc::datatypes::DT_ACC_notifications_type;
using kpx::services::acc::datatypes::DT_notifications_struct;
using qev::ACC_Notifications;

using Notifications = std::vector<DT_notifications_struct>;

// Takes raw numbers and casts the type to the enumeration, so tests can write pairs that print as
// "(type,value)"; for example, entry(1, 10) prints as (1,10).
DT_notifications_struct entry(std::uint32_t type, std::uint32_t value) {
    DT_notifications_struct element;
    element.type = static_cast<DT_ACC_notifications_type>(type);
    element.value = value;
    return element;
}

class AccClient : public ::testing::Test, public clienttest::ClientTrace<qev::ServiceClientACCAraImpl> {
protected:
    // Registered in the constructor, so every sample the client delivers becomes a "data ..." line
    // of the trace.
    AccClient() { registerConsumer(); }

    void registerConsumer() {
        client.registerNotificationsCallback([this](std::shared_ptr<std::vector<ACC_Notifications>> records) {
            note("data " + clienttest::printed(records));
        });
    }

    // Defaults to instance "1", the instance the bus offers when offer is called without one, as
    // the withdraw of "1" on 374 relies on.
    ara::com::internal::FieldChannel& notifications(const std::string& instance = "1") {
        return bus.field("ACC", "notifications", instance);
    }
    void offerAndPump() {
        bus.offer("ACC");
        bus.pump();
    }
};

TEST_F(AccClient, LivesThroughAvailabilityDeliveryAndTimeOuts) {
    ASSERT_TRUE(client.start());
    bus.pump();
    // 4999 ms adds nothing; the further 1 ms reaches 5000 and files the error and implausible
    // statuses before the initial time-out.
    advance(4999);
    advance(1);
    offerAndPump();
    notifications().publish(Notifications{entry(1, 10), entry(2, 20)});
    bus.pump();
    // The same two entries in the other order are reported as "No modification", so the comparison
    // of converted content ignores order.
    notifications().publish(Notifications{entry(2, 20), entry(1, 10)});
    bus.pump();
    bus.withdraw("ACC");
    bus.pump();
    // After the withdraw, the content is kept for 1999 ms and dropped when the general time-out
    // strikes at 2000 ms.
    advance(1999);
    EXPECT_NE(nullptr, client.getCurrentNotifications()) << "kept until the general time-out strikes";
    advance(1);
    EXPECT_EQ(nullptr, client.getCurrentNotifications());
    client.receivedNotifications();  // a late signal of the platform
    offerAndPump();                  // the instance's value comes with the new subscription
    ASSERT_TRUE(client.stop());
    ASSERT_TRUE(client.shutdown());

    EXPECT_EQ((std::vector<std::string>{
                  "Service handles changed, ACC available handles: 0",
                  "error 1 method=1 tid=INVALID_ID",
                  "implausible 1 method=1 tid=INVALID_ID",
                  "timeout INITIAL_SERVICE_TIMEOUT service=6010",
                  "Service handles changed, ACC available handles: 1",
                  "timeout SERVICE_AVAILABLE service=6010",
                  "data [(1,10) (2,20)]",
                  "Update discarded: No modification of converted ACC/Notifications detected.",
                  "Service handles changed, ACC available handles: 0",
                  "Service handles gone: ACC",
                  "timeout GENERAL_SERVICE_TIMEOUT service=6010",
                  "Update discarded: ACC/Notifications received update  without a valid proxy!",
                  "Service handles changed, ACC available handles: 1",
                  "timeout SERVICE_AVAILABLE service=6010",
                  "data [(2,20) (1,10)]",
              }),
              trace());
    // Two subscriptions, one for each time the service was offered; only one unsubscription is
    // expected.
    EXPECT_EQ(2u, notifications().subscribeCalls());
    EXPECT_EQ(1u, notifications().unsubscribeCalls());
}

// The service returns before the 2000 ms general time-out, so availability is reported once, no
// general time-out follows even 60000 ms later, and the content delivered before the withdraw
// stays.
TEST_F(AccClient, ServiceBackBeforeTheGeneralTimeOutStaysAvailable) {
    client.start();
    offerAndPump();
    notifications().publish(Notifications{entry(1, 10)});
    bus.pump();
    bus.withdraw("ACC");
    bus.pump();
    offerAndPump();
    advance(60000);

    const auto lines = trace();
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "timeout SERVICE_AVAILABLE service=6010"));
    EXPECT_EQ(0, std::count(lines.begin(), lines.end(), "timeout GENERAL_SERVICE_TIMEOUT service=6010"));
    EXPECT_EQ("[(1,10)]", clienttest::printed(client.getCurrentNotifications()));
}

TEST_F(AccClient, InitialTimeOutAfterARestartWithTheProxyKeptIsIgnored) {
    client.start();
    offerAndPump();
    notifications().publish(Notifications{entry(1, 10)});
    bus.pump();
    client.stop();
    // Stopping and reinitialising keep the proxy, so after the restart only the handle list and
    // the kept content are traced.
    client.reinitialize();
    capture.clear();

    client.start();
    bus.pump();
    // A full 5000 ms passes without an initial time-out, because the service never became
    // unavailable.
    advance(5000);

    EXPECT_EQ((std::vector<std::string>{"Service handles changed, ACC available handles: 1", "data [(1,10)]"}), trace())
        << "no availability report, no time-out: the proxy survived";
    EXPECT_EQ(tq::ServiceTimeout::NO_INFORMATION, client.getTimeoutStatus());
}

TEST_F(AccClient, AProxyThatCannotBeBuiltLeavesTheServiceUnavailable) {
    // With construction failing, the handle list shows 1 but availability is never reported, so
    // the initial time-out still files the statuses at 5000 ms.
    bus.failProxyConstruction("ACC");
    client.start();
    offerAndPump();
    advance(5000);
    // Passing nullptr lets proxies be built again, and offering a second instance then makes the
    // service available.
    bus.failProxyConstruction("ACC", nullptr);
    bus.offer("ACC", "2");
    bus.pump();

    EXPECT_EQ((std::vector<std::string>{
                  "Service handles changed, ACC available handles: 0",
                  "Service handles changed, ACC available handles: 1",
                  "error 1 method=1 tid=INVALID_ID",
                  "implausible 1 method=1 tid=INVALID_ID",
                  "timeout INITIAL_SERVICE_TIMEOUT service=6010",
                  "Service handles changed, ACC available handles: 2",
                  "timeout SERVICE_AVAILABLE service=6010",
              }),
              trace());
    EXPECT_EQ(1u, bus.escapedExceptions()) << "the failure went to the platform's handler";
}

TEST_F(AccClient, FollowsAnotherInstanceWhenItsOwnGoes) {
    client.start();
    offerAndPump();
    bus.offer("ACC", "2");
    bus.pump();
    // While the followed instance lives, offering another one builds no proxy.
    EXPECT_EQ(1u, bus.proxyConstructions("ACC")) << "a second instance changes nothing";

    bus.withdraw("ACC", "1");
    bus.pump();
    notifications("2").publish(Notifications{entry(5, 50)});
    bus.pump();

    // When instance 1 goes, a second proxy is built for instance 2 without a new availability
    // report, and samples of instance 2 reach the consumer.
    EXPECT_EQ(2u, bus.proxyConstructions("ACC"));
    const auto lines = trace();
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "timeout SERVICE_AVAILABLE service=6010"));
    EXPECT_EQ("data [(5,50)]", lines.back());
}

// If no proxy can be built for the remaining instance, the general time-out strikes 2000 ms after
// instance 1 leaves, and the failure reaches the bus's handler.
TEST_F(AccClient, AnotherInstanceThatCannotBeFollowedCountsAsTheServiceGone) {
    client.start();
    offerAndPump();
    bus.offer("ACC", "2");
    bus.pump();
    bus.failProxyConstruction("ACC");
    bus.withdraw("ACC", "1");
    bus.pump();
    advance(2000);

    EXPECT_EQ("timeout GENERAL_SERVICE_TIMEOUT service=6010", trace().back());
    EXPECT_EQ(1u, bus.escapedExceptions());
}

TEST_F(AccClient, RegistrationDeliversAtOnceOnlyOnceTheClientRan) {
    capture.clear();
    // Before start, registering delivers nothing; once the client runs, registering at once
    // delivers the current content, "data null" before any sample.
    registerConsumer();
    EXPECT_TRUE(trace().empty()) << "initialised: the first content comes with the first sample";

    client.start();
    registerConsumer();
    // Registering nullptr leaves the earlier consumer in place, since "data [(1,10)]" still
    // reaches it afterwards; after stop, registering delivers nothing.
    client.registerNotificationsCallback(nullptr);
    offerAndPump();
    notifications().publish(Notifications{entry(1, 10)});
    bus.pump();
    client.stop();
    registerConsumer();

    EXPECT_EQ((std::vector<std::string>{"data null", "Service handles changed, ACC available handles: 0",
                                        "Service handles changed, ACC available handles: 1",
                                        "timeout SERVICE_AVAILABLE service=6010", "data [(1,10)]"}),
              trace());
}

struct Refusal {
    std::string name;
    std::function<void(qev::ServiceClientACCAraImpl&)> reach;  // from initialised
    std::function<bool(qev::ServiceClientACCAraImpl&)> refused;
};

class LifeCycleRefusal : public AccClient, public ::testing::WithParamInterface<Refusal> {};

// Each refused call returns false and leaves getStatus as it was before the call.
TEST_P(LifeCycleRefusal, ChangesNothing) {
    GetParam().reach(client);
    const auto status = client.getStatus();
    EXPECT_FALSE(GetParam().refused(client));
    EXPECT_EQ(status, client.getStatus());
}

const auto none = [](qev::ServiceClientACCAraImpl&) {};
const auto started = [](qev::ServiceClientACCAraImpl& c) { c.start(); };
const auto stopped = [](qev::ServiceClientACCAraImpl& c) {
    c.start();
    c.stop();
};
const auto shutDown = [](qev::ServiceClientACCAraImpl& c) { c.shutdown(); };

// Each case pairs a state reached from initialised with a call that state must refuse, for example
// start after shutdown.
INSTANTIATE_TEST_SUITE_P(
    States, LifeCycleRefusal,
    ::testing::Values(Refusal{"InitializeTwice", none, [](auto& c) { return c.initialize(); }},
                      Refusal{"StartWhileRunning", started, [](auto& c) { return c.start(); }},
                      Refusal{"StopWhileInitialized", none, [](auto& c) { return c.stop(); }},
                      Refusal{"StopWhileStopped", stopped, [](auto& c) { return c.stop(); }},
                      Refusal{"ReinitializeWhileInitialized", none, [](auto& c) { return c.reinitialize(); }},
                      Refusal{"ReinitializeWhileRunning", started, [](auto& c) { return c.reinitialize(); }},
                      Refusal{"ShutdownWhileRunning", started, [](auto& c) { return c.shutdown(); }},
                      Refusal{"StartAfterShutdown", shutDown, [](auto& c) { return c.start(); }}),
    [](const auto& tested) { return tested.param.name; });

// This client gets no timer manager, so start throws runtime_error and the status stays at 1.
TEST(ServiceClientStart, WithoutTimerManagerThrowsAndStaysInitialized) {
    FakeVehicleBus bus;
    qev::ServiceClientACCAraImpl client;
    client.initialize();
    EXPECT_THROW(client.start(), std::runtime_error);
    EXPECT_EQ(1, client.getStatus());
}

struct Discard {
    std::string name;
    std::function<void(ara::com::internal::FieldChannel&)> publish;
    std::string text;
};

class DiscardedSample : public AccClient, public ::testing::WithParamInterface<Discard> {};

// The first sample sets the content to [(1,10)], so each discarded sample leaves exactly its own
// log line and that content unchanged.
TEST_P(DiscardedSample, IsLoggedAndChangesNothing) {
    client.start();
    offerAndPump();
    notifications().publish(Notifications{entry(1, 10)});
    bus.pump();
    capture.clear();

    GetParam().publish(notifications());
    bus.pump();

    EXPECT_EQ(std::vector<std::string>{GetParam().text}, trace());
    EXPECT_EQ("[(1,10)]", clienttest::printed(client.getCurrentNotifications()));
}

// A signal with no sample, a null sample and a repeat of the current content each log a different
// discard reason.
INSTANTIATE_TEST_SUITE_P(
    Samples, DiscardedSample,
    ::testing::Values(
        Discard{"SignalWithoutSample", [](auto& f) { f.signalWithoutSample(); },
                "Update discarded: ACC/Notifications received an empty update!"},
        Discard{"NullSample", [](auto& f) { f.publishNullSample(); },
                "Update discarded: ACC/Notifications received update but it contained invalid values! (Empty vector "
                "or null pointer)"},
        Discard{"SameContent", [](auto& f) { f.publish(Notifications{entry(1, 10)}); },
                "Update discarded: No modification of converted ACC/Notifications detected."}),
    [](const auto& tested) { return tested.param.name; });

// The sample is queued before stop but pumped after it, so it arrives while unsubscribed and is
// still delivered, with a note saying so.
TEST_F(AccClient, SampleSignalledBeforeTheUnsubscriptionIsStillProcessed) {
    client.start();
    offerAndPump();
    notifications().publish(Notifications{entry(1, 10)});
    client.stop();
    capture.clear();
    bus.pump();

    EXPECT_EQ((std::vector<std::string>{"ACC/Notifications received update while not subscribed. Update will be processed.",
                                        "data [(1,10)]"}),
              trace());
}

// The file and line numbers that caught-exception lines carry.
const std::string accSource = " File:src/ConditionCheckerModule/generated/services/ACC/ServiceClientACCAraImpl.cpp";

// raise throws one kind of exception from the consumer; line is the log line expected for it.
struct Thrown {
    std::string name;
    std::function<void()> raise;
    std::string line;
};

class ConsumerThatThrows : public AccClient, public ::testing::WithParamInterface<Thrown> {};

// Only the first call throws; the second, identical sample is still delivered instead of being
// discarded as "No modification", so content a consumer refused does not count as delivered.
TEST_P(ConsumerThatThrows, IsCaughtAndTheContentComesAgain) {
    int calls = 0;
    client.registerNotificationsCallback([&](std::shared_ptr<std::vector<ACC_Notifications>>) {
        if (++calls == 1) {
            GetParam().raise();
        }
    });
    client.start();
    offerAndPump();
    notifications().publish(Notifications{entry(1, 10)});
    bus.pump();
    notifications().publish(Notifications{entry(1, 10)});
    bus.pump();

    EXPECT_TRUE(capture.contains(GetParam().line)) << ::testing::PrintToString(trace());
    EXPECT_EQ(2, calls) << "the content the consumer refused is delivered again";
    EXPECT_EQ(0u, bus.escapedExceptions());
}

// Each kind is caught at its own line; the system_error text is built from what() so the expected
// line follows the library's message.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ConsumerThatThrows,
    ::testing::Values(
        Thrown{"SystemError", [] { throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur)); },
               "Caught system_error: " + std::string(std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur)).what()) +
                   accSource + " Line:276"},
        Thrown{"StandardException", [] { throw std::runtime_error("queue full"); },
               "Caught exception: queue full" + accSource + " Line:279"},
        Thrown{"AnythingElse", [] { throw 7; }, "Caught unknown error: " + accSource + " Line:282"}),
    [](const auto& tested) { return tested.param.name; });

// The first subscription fails and is caught, so the published sample is not delivered; after stop
// and start the field is subscribed at the next handle list and delivers its last value, and a
// failing unsubscription on the next stop is also caught.
TEST_F(AccClient, FailedSubscriptionAndUnsubscriptionAreCaught) {
    notifications().failSubscribe(std::make_exception_ptr(std::runtime_error("no room")));
    client.start();
    offerAndPump();
    notifications().failSubscribe(nullptr);
    notifications().publish(Notifications{entry(1, 10)});
    bus.pump();
    EXPECT_TRUE(capture.contains("Caught exception: no room" + accSource + " Line:167"));
    EXPECT_FALSE(capture.contains("data [(1,10)]")) << "the field stayed unsubscribed";

    client.stop();
    client.start();
    bus.pump();
    EXPECT_TRUE(capture.contains("data [(1,10)]")) << "subscribed again at the next list of handles";
    notifications().failUnsubscribe(std::make_exception_ptr(std::runtime_error("gone")));
    client.stop();
    EXPECT_TRUE(capture.contains("Caught exception: gone" + accSource + " Line:190"));
    EXPECT_EQ(0u, bus.escapedExceptions());
}

// A client of two fields: each field is subscribed and received on its own.
class CarBodyClient : public ::testing::Test, public clienttest::ClientTrace<qev::ServiceClientCarBodyAraImpl> {};

// Two fields, methods 1 and 2: the initial time-out files both errors first, then both implausible
// statuses.
TEST_F(CarBodyClient, TimeOutFilesTheErrorsThenTheImplausibleStatusesInFieldOrder) {
    client.start();
    bus.pump();
    advance(5000);
    bus.offer("CarBody");
    bus.pump();
    bus.withdraw("CarBody");
    bus.pump();
    advance(2000);

    EXPECT_EQ((std::vector<std::string>{
                  "Service handles changed, CarBody available handles: 0",
                  "error 1 method=1 tid=INVALID_ID",
                  "error 1 method=2 tid=INVALID_ID",
                  "implausible 1 method=1 tid=INVALID_ID",
                  "implausible 1 method=2 tid=INVALID_ID",
                  "timeout INITIAL_SERVICE_TIMEOUT service=6018",
                  "Service handles changed, CarBody available handles: 1",
                  "timeout SERVICE_AVAILABLE service=6018",
                  "Service handles changed, CarBody available handles: 0",
                  "Service handles gone: CarBody",
                  "timeout GENERAL_SERVICE_TIMEOUT service=6018",
              }),
              trace())
        << "a second time-out finds every status at no information already";
}

// The doors subscription fails while hatchesAndTraps is subscribed once and delivers its sample;
// that consumer's throw is caught as well.
TEST_F(CarBodyClient, AFieldThatCannotBeSubscribedLeavesTheOthersSubscribed) {
    using kpx::services::carbody::datatypes::DT_hatchesAndTraps_struct;
    int hatches = 0;
    client.registerHatchesAndTrapsCallback([&](auto) {
        if (++hatches == 1) {
            throw std::runtime_error("queue full");
        }
    });
    bus.field("CarBody", "doors").failSubscribe(std::make_exception_ptr(std::runtime_error("no room")));
    client.start();
    bus.offer("CarBody");
    bus.pump();
    bus.field("CarBody", "hatchesAndTraps").publish(std::vector<DT_hatchesAndTraps_struct>{{}});
    bus.pump();

    const std::string source = " File:src/ConditionCheckerModule/generated/services/CarBody/ServiceClientCarBodyAraImpl.cpp";
    EXPECT_TRUE(capture.contains("Caught exception: no room" + source + " Line:175"));
    EXPECT_TRUE(capture.contains("Caught exception: queue full" + source + " Line:367"));
    EXPECT_EQ(1, hatches);
    EXPECT_EQ(1u, bus.field("CarBody", "hatchesAndTraps").subscribeCalls());
}

// The bus runs on its own threads, so each publish waits until the value arrives before sending
// the next, and each of the 50 distinct values must be delivered in order.
TEST(ServiceClientOnPlatformThreads, DeliversEverySampleInOrder) {
    clienttest::ClientTrace<qev::ServiceClientACCAraImpl> env(FakeVehicleBus::Threading::kPlatformThreads);
    tq::testing::Recorder<std::uint32_t> values;
    env.client.registerNotificationsCallback(
        [&](std::shared_ptr<std::vector<ACC_Notifications>> records) { values.add(*records->at(0).value); });
    env.client.start();
    env.bus.offer("ACC");
    ASSERT_TRUE(env.bus.waitIdle());

    for (std::uint32_t value = 1; value <= 50; ++value) {
        env.bus.field("ACC", "notifications").publish(Notifications{entry(1, value)});
        ASSERT_TRUE(values.waitForCount(value));
    }
    env.client.stop();
    ASSERT_TRUE(env.bus.waitIdle());
    env.client.shutdown();
    EXPECT_EQ(50u, values.items().back());
    EXPECT_EQ(50u, values.count());
}

}  // namespace
