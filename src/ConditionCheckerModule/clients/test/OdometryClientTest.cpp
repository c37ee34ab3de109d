// The polling client of Odometry on the fake vehicle bus and the manual clock: one Get per
// second while a proxy exists, each request supervised on its own, and its outcome filed as the
// field's error status.

#include "ClientTrace.h"

#include <tq/testing/Recorder.h>

#include <ConditionCheckerModule/clients/ServiceClientOdometryAraImpl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using ara::com::internal::GetReply;
using ara::com::testing::FakeVehicleBus;
using kpx::services::odometry::datatypes::DT_Odometry_speeds_type;
using kpx::services::odometry::datatypes::DT_speeds_struct;
using qev::Odometry_Speeds;
using std::chrono::milliseconds;

using Speeds = std::vector<DT_speeds_struct>;

// Builds one bus element; the type is given as a number and cast to the element's enum.
DT_speeds_struct speed(std::uint32_t type, float value) {
    DT_speeds_struct element;
    element.type = static_cast<DT_Odometry_speeds_type>(type);
    element.value = value;
    return element;
}

class OdometryClient : public ::testing::Test, public clienttest::ClientTrace<qev::ServiceClientOdometryAraImpl> {
protected:
    // Every delivery of speeds is noted as "data" followed by the printed records.
    OdometryClient() {
        client.registerSpeedsCallback(
            [this](std::shared_ptr<std::vector<Odometry_Speeds>> records) { note("data " + clienttest::printed(records)); });
    }

    // The fake bus channel for the speeds field, which the tests publish on and configure Get
    // replies through.
    ara::com::internal::FieldChannel& speeds() { return bus.field("Odometry", "speeds"); }

    /// Started and found; the poll is stopped again when a test sends its requests itself.
    void startAvailable(bool polling = true) {
        client.start();
        bus.offer("Odometry");
        bus.pump();
        if (!polling) {
            // Stops the client's own poll, so the test sends its requests itself.
            client.stopPolling();
        }
        // Clears the log only after startup, so the trace begins with what the test does.
        capture.clear();
    }

    // Every request is supervised for 5000 ms; the callback may be empty.
    bool request(std::uint32_t tid, qev::ServiceResponseCallback<Odometry_Speeds> callback = nullptr) {
        return client.requestGetSpeeds(milliseconds(5000), tq::TransactionId(tid), std::move(callback));
    }
};

TEST_F(OdometryClient, PollsEverySecondWhileTheServiceIsThere) {
    // Speeds are published before there is a proxy; advancing 3000 ms with none must send no Get.
    speeds().publish(Speeds{speed(1, 6.5f), speed(2, 7.0f)});
    client.start();
    bus.pump();
    advance(3000);
    EXPECT_EQ(0u, speeds().getCalls()) << "no proxy, no poll";

    bus.offer("Odometry");
    bus.pump();
    // With the proxy, the first second brings the first poll and its delivery.
    advance(1000);
    // The same speeds in the other order, which the second poll discards.
    speeds().publish(Speeds{speed(2, 7.0f), speed(1, 6.5f)});
    advance(1000);
    bus.withdraw("Odometry");
    bus.pump();
    // After the withdrawal, 5000 ms reach the general time-out, which files the statuses and drops
    // the stored records.
    advance(5000);
    EXPECT_EQ(2u, speeds().getCalls()) << "the poll stopped with the proxy";
    bus.offer("Odometry");
    bus.pump();
    // After the re-offer, the same speeds in the other order are delivered, because the time-out
    // dropped the stored records.
    advance(1000);

    EXPECT_EQ((std::vector<std::string>{
                  "Service handles changed, Odometry available handles: 0",
                  "Service handles changed, Odometry available handles: 1",
                  "timeout SERVICE_AVAILABLE service=6017",
                  "data [(1,6.5) (2,7)]",
                  "Request Odometry/Speeds already processed, tid: INVALID_ID",
                  "Update discarded: No modification of converted Odometry/Speeds detected.",
                  "Request Odometry/Speeds already processed, tid: INVALID_ID",
                  "Service handles changed, Odometry available handles: 0",
                  "Service handles gone: Odometry",
                  "error 1 method=1 tid=INVALID_ID",
                  "implausible 1 method=1 tid=INVALID_ID",
                  "timeout GENERAL_SERVICE_TIMEOUT service=6017",
                  "Service handles changed, Odometry available handles: 1",
                  "timeout SERVICE_AVAILABLE service=6017",
                  "data [(2,7) (1,6.5)]",
                  "error 3 method=1 tid=INVALID_ID",
                  "Request Odometry/Speeds already processed, tid: INVALID_ID",
              }),
              trace())
        << "answers report no status until the time-out filed no information; it dropped the records too";
    // The polls were at 1000 ms, 2000 ms and after the re-offer, so there were three Gets.
    EXPECT_EQ(3u, speeds().getCalls());
}

TEST_F(OdometryClient, RequestThatIsNotAnsweredTimesOutAndItsLateAnswerIsDropped) {
    speeds().setGetReply(GetReply::kNever);
    startAvailable();
    // The first poll sends a Get that is never answered.
    advance(1000);
    // Stopping the poll keeps the supervision of the open request running.
    client.stopPolling();
    // 4999 ms after the request it is still open; the next millisecond reaches its 5000 ms limit.
    advance(4999);
    EXPECT_EQ(1u, speeds().pendingGets());
    advance(1);
    speeds().publish(Speeds{speed(1, 3.0f)});
    // The answer comes after the time-out, is dropped, and leaves nothing stored.
    speeds().answerPendingGets();

    EXPECT_EQ((std::vector<std::string>{
                  "Request started: Odometry/Speeds, tid: INVALID_ID",
                  "Timeout: Odometry/Speeds, tid: INVALID_ID",
                  "error 2 method=1 tid=INVALID_ID",
                  "Response after timeout: Odometry/Speeds, tid: INVALID_ID Response dropped!",
              }),
              trace());
    EXPECT_EQ(nullptr, client.getCurrentSpeeds());
}

TEST_F(OdometryClient, AnswerOnThePlatformThreadCompletesTheRequestBeforeItsTimeOut) {
    // The answer is queued on the event thread, so it arrives only when the bus is pumped.
    speeds().setGetReply(GetReply::kAnswerOnEventThread);
    speeds().publish(Speeds{speed(1, 3.0f)});
    startAvailable(false);
    EXPECT_TRUE(request(11, [this](const tq::TransactionId& tid, std::shared_ptr<std::vector<Odometry_Speeds>> r) {
        note("answer tid=" + std::to_string(tid.getValue()) + " " + clienttest::printed(r));
    }));
    bus.pump();
    // The supervision finds the request already answered and logs no time-out.
    advance(5000);

    EXPECT_EQ((std::vector<std::string>{
                  "Request started: Odometry/Speeds, tid: 11",
                  "answer tid=11 [(1,3)]",
                  "No timeout: Odometry/Speeds, tid: 11",
              }),
              trace())
        << "the status stays without information while no request failed";
}

TEST_F(OdometryClient, ErrorAnswersReportErrorEachTimeAndTheFirstAnswerAfterThemNoError) {
    speeds().publish(Speeds{speed(1, 3.0f)});
    startAvailable();
    // The first poll stores the speeds; the next two polls fail, and the two after that are
    // answered again.
    advance(1000);
    speeds().setGetReply(GetReply::kFail, std::make_exception_ptr(std::runtime_error("bus off")));
    capture.clear();
    advance(2000);
    // The first good answer after the failures files error status 3, and being unchanged it is
    // discarded; the next answer files no status at all.
    speeds().setGetReply(GetReply::kAnswerAtOnce);
    advance(2000);

    EXPECT_EQ((std::vector<std::string>{
                  "Response error: Odometry/Speeds, tid: INVALID_ID : bus off",
                  "error 2 method=1 tid=INVALID_ID",
                  "Request Odometry/Speeds already processed, tid: INVALID_ID",
                  "Response error: Odometry/Speeds, tid: INVALID_ID : bus off",
                  "error 2 method=1 tid=INVALID_ID",
                  "Request Odometry/Speeds already processed, tid: INVALID_ID",
                  "Update discarded: No modification of converted Odometry/Speeds detected.",
                  "error 3 method=1 tid=INVALID_ID",
                  "Request Odometry/Speeds already processed, tid: INVALID_ID",
                  "Update discarded: No modification of converted Odometry/Speeds detected.",
                  "Request Odometry/Speeds already processed, tid: INVALID_ID",
              }),
              trace())
        << "the stored speeds stayed through the failures";
}

TEST_F(OdometryClient, ErrorAnswerIsReportedAlsoWithoutResponseCallback) {
    speeds().setGetReply(GetReply::kFail, std::make_exception_ptr(std::runtime_error("bus off")));
    startAvailable(false);
    // Id 12 fails and id 13 is answered, and neither has a response callback.
    EXPECT_TRUE(request(12));
    speeds().setGetReply(GetReply::kAnswerAtOnce);
    EXPECT_TRUE(request(13));

    EXPECT_EQ((std::vector<std::string>{
                  "Response error: Odometry/Speeds, tid: 12 : bus off",
                  "error 2 method=1 tid=12",
                  "Request Odometry/Speeds already processed, tid: 12",
                  "error 3 method=1 tid=13",
                  "Request Odometry/Speeds already processed, tid: 13",
              }),
              trace());
}

TEST_F(OdometryClient, ThirtyFirstOpenRequestIsRefusedAndUsesUpItsId) {
    speeds().setGetReply(GetReply::kNever);
    startAvailable(false);
    // Thirty requests that are never answered fill every open place.
    for (std::uint32_t tid = 0; tid < 30; ++tid) {
        ASSERT_TRUE(request(tid)) << tid;
    }
    capture.clear();
    // The thirty-first is refused and never sent, yet it uses up the next request id.
    EXPECT_FALSE(request(30));
    EXPECT_EQ(std::vector<std::string>{"Too many parallel requests. Request Odometry/Speeds dropped!"}, trace());
    EXPECT_EQ(30u, speeds().getCalls()) << "a refused request is not sent";

    // Answering all of them frees the places for request 31.
    speeds().answerPendingGets();
    EXPECT_TRUE(request(31));
    capture.clear();
    // The second argument is the request id. Id 30 belonged to the refused request, so the check
    // finds nothing, while id 31 is the open request with transaction 31.
    client.handleTimeoutSpeeds(1, 30, tq::TransactionId(30));
    client.handleTimeoutSpeeds(1, 31, tq::TransactionId(31));
    EXPECT_EQ((std::vector<std::string>{"No timeout: Odometry/Speeds, tid: 30", "Timeout: Odometry/Speeds, tid: 31",
                                        "error 2 method=1 tid=31"}),
              trace())
        << "the request after the refused one got id 31";
}

TEST_F(OdometryClient, RequestIdsWrapAfter65535) {
    startAvailable(false);
    // Each of these 65536 requests is answered at once, so none holds an open place.
    for (std::uint32_t n = 0; n < 65536; ++n) {
        ASSERT_TRUE(request(n));
    }
    speeds().setGetReply(GetReply::kNever);
    ASSERT_TRUE(request(65536));
    capture.clear();
    // The request after 65536 others has id 65536 mod 65536 = 0, so the time-out for id 0 finds
    // it.
    client.handleTimeoutSpeeds(1, 0, tq::TransactionId(65536));
    EXPECT_EQ((std::vector<std::string>{"Timeout: Odometry/Speeds, tid: 65536", "error 2 method=1 tid=65536"}), trace());
}

TEST_F(OdometryClient, RequestsThatCannotGoOutAreRefusedOrReported) {
    client.start();
    // Before the service is offered there is no proxy, so the request is refused.
    EXPECT_FALSE(request(1));
    EXPECT_EQ(std::vector<std::string>{"Proxy not initialized. Request Odometry/Speeds dropped!"}, trace());
    startAvailable(false);

    // An empty request function is refused.
    EXPECT_FALSE(client.requestSpeeds(nullptr, 1, milliseconds(5000), tq::TransactionId(2), nullptr));
    EXPECT_EQ(std::vector<std::string>{}, trace()) << "an empty request function is refused without a word";

    // A request function that throws stands for a Get that cannot go out.
    const auto unroutable = [](tq::ServiceRequestId, tq::ServiceMethodId) -> ara::core::Future<void> {
        throw std::runtime_error("no route");
    };
    for (std::uint32_t tid = 3; tid < 33; ++tid) {
        EXPECT_FALSE(client.requestSpeeds(unroutable, 1, milliseconds(5000), tq::TransactionId(tid), nullptr));
    }
    const auto lines = trace();
    // Each of the 30 failures adds two lines, an error status and a request error, so there are 60
    // lines. tid 32 is the 30th failure, whose first line sits at index 2 × (32 − 3) = 58.
    ASSERT_EQ(60u, lines.size());
    EXPECT_EQ("error 2 method=1 tid=3", lines[0]);
    EXPECT_EQ("Request error: Odometry/Speeds, tid: 3 : no route", lines[1]);
    EXPECT_EQ("error 2 method=1 tid=32", lines[58]) << "every failure is reported";

    speeds().setGetReply(GetReply::kNever);
    // Thirty more open requests are all accepted, so the failed ones took no open place.
    for (std::uint32_t tid = 33; tid < 63; ++tid) {
        EXPECT_TRUE(request(tid)) << "a request that could not go out holds no place: " << tid;
    }
}

TEST_F(OdometryClient, PollingResumesAfterStopAndStartWithTheProxyKept) {
    startAvailable();
    advance(1000);
    ASSERT_TRUE(client.stop());
    advance(3000);
    // Stopped for 3000 ms, the client sends no Get beyond the first one.
    EXPECT_EQ(1u, speeds().getCalls()) << "stopped: no poll";

    ASSERT_TRUE(client.start());
    bus.pump();
    advance(1000);
    // Start with the kept proxy resumes polling at once, and the next second brings the second
    // Get.
    EXPECT_EQ(2u, speeds().getCalls());

    ASSERT_TRUE(client.stop());
    ASSERT_TRUE(client.reinitialize());
    ASSERT_TRUE(client.start());
    bus.pump();
    advance(5000);
    // After stop, reinitialize and start, the five seconds bring five more polls: 2 + 5 = 7.
    EXPECT_EQ(7u, speeds().getCalls()) << "the initial time-out found the kept proxy: polling went on";
    EXPECT_FALSE(capture.contains("timeout INITIAL_SERVICE_TIMEOUT service=6017"));
}

TEST_F(OdometryClient, AnswersAfterStopStillReachTheConsumer) {
    speeds().setGetReply(GetReply::kNever);
    speeds().publish(Speeds{speed(1, 4.0f)});
    startAvailable();
    advance(2000);
    client.stop();
    // Both polls were still open after stop, and answering them reaches the consumer: the first
    // answer is delivered and the equal second one is discarded.
    EXPECT_EQ(2u, speeds().answerPendingGets());

    EXPECT_EQ((std::vector<std::string>{
                  "Request started: Odometry/Speeds, tid: INVALID_ID",
                  "Request started: Odometry/Speeds, tid: INVALID_ID",
                  "data [(1,4)]",
                  "Update discarded: No modification of converted Odometry/Speeds detected.",
              }),
              trace());
}

TEST_F(OdometryClient, ReinitializeDropsTheOpenRequests) {
    speeds().setGetReply(GetReply::kNever);
    startAvailable();
    advance(1000);
    client.stop();
    // reinitialize drops the open request, so its time-out finds nothing and its late answer is
    // dropped.
    client.reinitialize();
    capture.clear();
    advance(5000);
    speeds().answerPendingGets();

    EXPECT_EQ((std::vector<std::string>{"No timeout: Odometry/Speeds, tid: INVALID_ID",
                                        "Response after timeout: Odometry/Speeds, tid: INVALID_ID Response dropped!"}),
              trace());
}

// Two lists of speed values answered by two consecutive polls, and whether the second must be
// delivered.
struct SpeedsChange {
    std::string name;
    std::vector<std::optional<float>> first;
    std::vector<std::optional<float>> second;
    bool delivered;
};

class SpeedsAnswer : public OdometryClient, public ::testing::WithParamInterface<SpeedsChange> {};

TEST_P(SpeedsAnswer, IsDeliveredWhenItsContentChanged) {
    // Turns a list of values into elements with types 1, 2, 3 and so on; an absent value leaves
    // that element's value empty.
    const auto sample = [](const std::vector<std::optional<float>>& values) {
        Speeds elements;
        std::uint32_t type = 1;
        for (const auto& value : values) {
            elements.push_back(speed(type++, 0.0f));
            elements.back().value = value;
        }
        return elements;
    };
    startAvailable();
    speeds().publish(sample(GetParam().first));
    // The first poll delivers the first sample; the log is then cleared so that only the second
    // poll is counted.
    advance(1000);
    speeds().publish(sample(GetParam().second));
    capture.clear();
    advance(1000);

    const auto lines = trace();
    // rfind from position 0 matches only lines that begin with "data ".
    const auto deliveries = std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("data ", 0) == 0;
    });
    EXPECT_EQ(GetParam().delivered ? 1 : 0, deliveries) << ::testing::PrintToString(lines);
}

const float nanSpeed = std::numeric_limits<float>::quiet_NaN();

// Speed values compare as numbers: -0.0f equals 0.0f, NaN never equals itself, and an empty answer
// after speeds is a change.
INSTANTIATE_TEST_SUITE_P(
    Changes, SpeedsAnswer,
    ::testing::Values(SpeedsChange{"SameSpeeds", {6.5f, 7.0f}, {6.5f, 7.0f}, false},
                      SpeedsChange{"PlusZeroToMinusZero", {0.0f}, {-0.0f}, false},
                      SpeedsChange{"NaNEveryTime", {nanSpeed}, {nanSpeed}, true},
                      SpeedsChange{"AbsentToZero", {std::nullopt}, {0.0f}, true},
                      SpeedsChange{"OneValueOfTwo", {6.5f, 7.0f}, {6.5f, 7.5f}, true},
                      SpeedsChange{"EmptyAnswerAfterSpeeds", {6.5f}, {}, true}),
    [](const auto& tested) { return tested.param.name; });

TEST(OdometryClientOnPlatformThreads, DeliversEveryChangedAnswer) {
    // Here the bus runs its own platform threads, so each step waits for the bus instead of
    // pumping it.
    clienttest::ClientTrace<qev::ServiceClientOdometryAraImpl> env(FakeVehicleBus::Threading::kPlatformThreads);
    tq::testing::Recorder<float> values;
    env.client.registerSpeedsCallback(
        [&](std::shared_ptr<std::vector<Odometry_Speeds>> records) { values.add(*records->at(0).value); });
    auto& field = env.bus.field("Odometry", "speeds");
    field.setGetReply(GetReply::kAnswerOnEventThread);
    env.client.start();
    env.bus.offer("Odometry");
    ASSERT_TRUE(env.bus.waitIdle());

    // Each round publishes a new value and advances one second, which sends one poll, then waits
    // until n values have been recorded.
    for (int n = 1; n <= 30; ++n) {
        field.publish(Speeds{speed(1, static_cast<float>(n))});
        env.advance(1000);
        ASSERT_TRUE(values.waitForCount(std::size_t(n)));
    }
    env.client.stop();
    ASSERT_TRUE(env.bus.waitIdle());
    // After stop and idle, 5000 ms pass with every request answered, so no time-out is logged.
    env.advance(5000);
    env.client.shutdown();
    EXPECT_EQ(30.0f, values.items().back());
    // Each of the 30 rounds delivered exactly once, the last one carrying 30.
    EXPECT_EQ(30u, values.count());
    EXPECT_FALSE(env.capture.contains("Timeout: Odometry/Speeds, tid: INVALID_ID"));
}

}  // namespace
