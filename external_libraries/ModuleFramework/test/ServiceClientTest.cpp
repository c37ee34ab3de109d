
/*
 * Tests the service-client supervision on a manual clock. A TestClient subclass drives the base's
 * initial and general time-out timers on a ManualTimerManager. The tests advance that clock and
 * compare a trace of "KIND@ms" strings written by the time-out callback. Each timer expiry passes
 * through customTimeout, and a kind is reported only when it differs from the current status.
 * Further tests cover error and implausible reports, a missing timer manager, reports from several
 * threads at once, and a client destroyed with an expiry queued. The last ones cover the Service
 * defaults, the ServiceServer setters and the release order inside a ServiceRequest.
 */
#include <tq/ServiceClient.h>
#include <tq/ServiceRequest.h>
#include <tq/ServiceServer.h>
#include <tq/TimerManagerImpl.h>
#include <tq/testing/ManualTimerManager.h>
#include <tq/testing/RecordingThreadPool.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <utility>

namespace {

using namespace std::chrono_literals;
using tq::ServiceErrorStatus;
using tq::ServiceImplausibleStatus;
using tq::ServiceTimeout;
using tq::testing::ManualTimerManager;

// Maps a kind to its enumerator name for the trace strings; any value outside the four enumerators
// gives "?".
const char* name(ServiceTimeout kind) {
    switch (kind) {
        case ServiceTimeout::NO_INFORMATION: return "NO_INFORMATION";
        case ServiceTimeout::INITIAL_SERVICE_TIMEOUT: return "INITIAL_SERVICE_TIMEOUT";
        case ServiceTimeout::GENERAL_SERVICE_TIMEOUT: return "GENERAL_SERVICE_TIMEOUT";
        case ServiceTimeout::SERVICE_AVAILABLE: return "SERVICE_AVAILABLE";
    }
    return "?";
}

// A client of service 0x6017 that drives the supervision as the vehicle-service clients do:
// an expiry while the service is present is dropped.
class TestClient : public tq::ServiceClient {
public:
    using tq::ServiceClient::fireError;
    using tq::ServiceClient::fireImplausible;
    using tq::ServiceClient::fireTimeout;

    bool initialize() override { return true; }
    // Clears the status without firing a report, so the next expiry of any kind counts as a change
    // again.
    bool reinitialize() override {
        timeoutStatus_ = ServiceTimeout::NO_INFORMATION;
        return true;
    }
    // Arming the initial time-out needs a timer manager; without one the base throws, as
    // StartingTheSupervisionThrows shows.
    bool start() override {
        startInitialTimeoutTimer();
        return true;
    }
    bool stop() override {
        stopTimeoutTimer();
        return true;
    }
    bool shutdown() override { return true; }
    std::uint16_t getServiceId() const override { return 0x6017; }

    // Cancels the pending time-out before reporting availability; if the status is already
    // SERVICE_AVAILABLE the report is dropped, as at 12500 in the first test.
    void found() {
        present_ = true;
        stopTimeoutTimer();
        fireTimeout(ServiceTimeout::SERVICE_AVAILABLE);
    }
    // Arms the general time-out; a found() before it expires cancels it, and no time-out is
    // reported.
    void lost() {
        present_ = false;
        startGeneralTimeoutTimer();
    }
    // Sets presence without stopping the timer, so a pending expiry still reaches customTimeout.
    void presentWithoutReport() { present_ = true; }

protected:
    // Returning false drops the expiry: no callback runs and the status stays as it was. The kind
    // is not looked at, only presence.
    bool customTimeout(ServiceTimeout kind) override { return !present_; }

private:
    std::atomic<bool> present_{false};
};

class ServiceClient : public ::testing::Test {
protected:
    // Five seconds to find the service at first, two seconds to get it back after a loss; the
    // trace times show both values are milliseconds.
    void SetUp() override {
        client.setTimerManager(manager);
        client.setInitialServiceTimeout(5000);
        client.setGeneralServiceTimeout(2000);
        // Every event must carry this client's service id and an empty server address and port;
        // each report appends the kind name and the manual clock's milliseconds since the fixture
        // was built.
        client.setTimeoutCallback([this](const tq::ServiceTimeoutEvent& e) {
            EXPECT_EQ(0x6017, e.serviceId);
            EXPECT_EQ(0, e.serviceServerPort);
            EXPECT_EQ(tq::net::IpAddress{}.address, e.serviceServerIpAddress.address);
            trace.push_back(std::string(name(e.timeout)) + "@" + std::to_string(clock()));
        });
    }
    long long clock() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(manager->now() - origin).count();
    }

    std::shared_ptr<ManualTimerManager> manager = std::make_shared<ManualTimerManager>();
    // Declared after manager so that it can read manager->now() when the fixture is constructed.
    const ManualTimerManager::Clock::time_point origin = manager->now();
    std::vector<std::string> trace;
    TestClient client;
};

// Trace: the initial expiry at 5000; found at 6000; lost at 9000 arms 2000 ms, expiring at 11000;
// found at 11500. The second loss arms a timer due at 13500, but found at 12500 cancels it, and
// its availability report repeats the status, so nothing more is logged.
TEST_F(ServiceClient, SupervisesTheSearchTheLossAndTheReturn) {
    client.start();
    manager->advance(4999ms);
    EXPECT_TRUE(trace.empty());
    manager->advance(1ms);  // 5000: not found within the initial time-out
    manager->advance(1000ms);
    client.found();  // 6000
    manager->advance(3000ms);
    client.lost();  // 9000
    manager->advance(2000ms);  // 11000: not back within the general time-out
    manager->advance(500ms);
    client.found();  // 11500
    client.lost();
    manager->advance(1000ms);
    client.found();  // 12500: back in time, no time-out
    manager->advance(10000ms);
    EXPECT_EQ((std::vector<std::string>{"INITIAL_SERVICE_TIMEOUT@5000", "SERVICE_AVAILABLE@6000",
                                        "GENERAL_SERVICE_TIMEOUT@11000", "SERVICE_AVAILABLE@11500"}),
              trace);
    EXPECT_EQ(ServiceTimeout::SERVICE_AVAILABLE, client.getTimeoutStatus());
}

TEST_F(ServiceClient, EachKindIsReportedOncePerChange) {
    client.start();
    manager->advance(5000ms);
    client.start();  // the search restarts: a second initial expiry
    // The second expiry at 10000 and the explicit INITIAL report both repeat the current status,
    // so neither is logged.
    manager->advance(5000ms);
    client.fireTimeout(ServiceTimeout::INITIAL_SERVICE_TIMEOUT);
    EXPECT_EQ(std::vector<std::string>{"INITIAL_SERVICE_TIMEOUT@5000"}, trace);

    // Reinitialising forgets the status without a report; the next expiry is reported again.
    client.reinitialize();
    EXPECT_EQ(ServiceTimeout::NO_INFORMATION, client.getTimeoutStatus());
    // Restarted at 10000, so this expiry lands at 15000.
    client.start();
    manager->advance(5000ms);
    EXPECT_EQ((std::vector<std::string>{"INITIAL_SERVICE_TIMEOUT@5000", "INITIAL_SERVICE_TIMEOUT@15000"}), trace);
}

TEST_F(ServiceClient, AnExpiryWhileTheServiceIsPresentIsDropped) {
    client.start();
    client.presentWithoutReport();  // found, but the supervision was not stopped
    // The initial time-out passes at 5000, but customTimeout drops it, so the status stays
    // NO_INFORMATION.
    manager->advance(10000ms);
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(ServiceTimeout::NO_INFORMATION, client.getTimeoutStatus());
}

TEST_F(ServiceClient, StopEndsTheSupervision) {
    client.start();
    manager->advance(4000ms);
    // Stopped at 4000, before the 5000 ms initial time-out, so nothing fires later.
    client.stop();
    manager->advance(10000ms);
    EXPECT_TRUE(trace.empty());
}

// Errors and implausible values are not deduplicated: two identical errors give two reports. Each
// string holds the transaction id, the numeric status, the service id 0x6017 in decimal (24599)
// and the method id.
TEST_F(ServiceClient, ErrorsAndImplausibleValuesAreReportedOnEveryCall) {
    std::vector<std::string> reports;
    client.setErrorCallback([&](const tq::TransactionId& id, const tq::ServiceErrorEvent& e) {
        reports.push_back("error " + std::to_string(id.getValue()) + " " + std::to_string(int(e.status)) + " " +
                          std::to_string(e.serviceId) + " " + std::to_string(e.methodId));
    });
    client.setImplausibleCallback([&](const tq::TransactionId& id, const tq::ServiceImplausibleEvent& e) {
        reports.push_back("implausible " + std::to_string(id.getValue()) + " " + std::to_string(int(e.status)) + " " +
                          std::to_string(e.serviceId) + " " + std::to_string(e.methodId));
    });
    client.fireError(7, ServiceErrorStatus::ERROR, 1);
    client.fireError(8, ServiceErrorStatus::ERROR, 1);  // the same status again: the client decides
    // A default-constructed TransactionId reports 4294967295.
    client.fireImplausible(tq::TransactionId(), ServiceImplausibleStatus::IMPLAUSIBLE, 2);
    EXPECT_EQ((std::vector<std::string>{"error 7 2 24599 1", "error 8 2 24599 1",
                                        "implausible 4294967295 2 24599 2"}),
              reports);
}

// No callbacks and no time-out durations are set. Start, expiry, found, lost and a second expiry
// still run and update the status, which ends at GENERAL_SERVICE_TIMEOUT.
TEST(ServiceClientWithoutCallbacks, RunsItsWholeLifeCycleSilently) {
    auto manager = std::make_shared<ManualTimerManager>();
    TestClient client;
    client.setTimerManager(manager);
    client.start();
    manager->advance(1ms);
    client.found();
    client.lost();
    manager->advance(1ms);
    client.fireError(1, ServiceErrorStatus::NO_ERROR, 0);
    client.fireImplausible(1, ServiceImplausibleStatus::NOT_IMPLAUSIBLE, 0);
    client.stop();
    EXPECT_EQ(ServiceTimeout::GENERAL_SERVICE_TIMEOUT, client.getTimeoutStatus());
}

TEST(ServiceClientWithoutManager, StartingTheSupervisionThrows) {
    TestClient client;
    // TestClient::start calls startInitialTimeoutTimer, which throws std::runtime_error with this
    // text when no manager was set.
    try {
        client.start();
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("TimerManager not set", e.what());
    }
}

// fireTimeout is called directly, so no timer manager is needed. Four threads spin until go flips,
// then all report the same kind. Exactly one callback must run, so the status check and its update
// must not let two threads both see a change.
TEST(ServiceClientConcurrency, AKindReportedFromSeveralThreadsAtOnceIsReportedOnce) {
    TestClient client;
    std::atomic<int> reports{0};
    client.setTimeoutCallback([&](const tq::ServiceTimeoutEvent&) { ++reports; });
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            while (!go) {
                std::this_thread::yield();
            }
            client.fireTimeout(ServiceTimeout::SERVICE_AVAILABLE);
        });
    }
    go = true;
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(1, reports.load());
}

// RecordingThreadPool keeps queued tasks until runAll. The expiry task is queued while the client
// is alive, then the client is destroyed, then the task runs without reaching the callback.
TEST(ServiceClientLifetime, AnExpiryQueuedAfterTheClientIsGoneDoesNothing) {
    auto pool = std::make_shared<tq::testing::RecordingThreadPool>();
    auto manager = std::make_shared<tq::TimerManagerImpl>(pool);
    int reports = 0;
    auto client = std::make_unique<TestClient>();
    client->setTimerManager(manager);
    client->setTimeoutCallback([&](const tq::ServiceTimeoutEvent&) { ++reports; });
    client->start();  // initial time-out 0 ms: due at once
    // Waits until the timer thread has handed the expiry to the pool.
    ASSERT_TRUE(pool->waitForTasks(1));
    client.reset();
    // runAll returns the number of tasks it ran: the one expiry.
    EXPECT_EQ(1u, pool->runAll());
    EXPECT_EQ(0, reports);
}

// Seen through the Service base, an unconfigured client has status 0, a default-constructed
// address and port 0.
TEST(Service, DefaultsNameNoServiceAddressOrPort) {
    TestClient client;
    const tq::Service& service = client;
    EXPECT_EQ(0, service.getStatus());
    EXPECT_EQ(tq::net::IpAddress{}.address, service.getServiceServerIpAddress().address);
    EXPECT_EQ(0, service.getServiceServerPort());
}

// The subclass overrides only the lifecycle methods. Each of the four inherited setters throws
// std::runtime_error whose message is the setter's name followed by " not implemented".
TEST(ServiceServer, EverySetterRefuses) {
    struct Server : tq::ServiceServer {
        bool initialize() override { return true; }
        bool reinitialize() override { return true; }
        bool start() override { return true; }
        bool stop() override { return true; }
        bool shutdown() override { return true; }
    } server;
    const std::vector<std::pair<std::function<void()>, std::string>> cases{
        {[&] { server.setServerPort(80); }, "setServerPort not implemented"},
        {[&] { server.setRegistryAddress({}, 80); }, "setRegistryAddress not implemented"},
        {[&] { server.setRequestsTimeout(10); }, "setRequestsTimeout not implemented"},
        {[&] { server.setMaxParallelRequests(3); }, "setMaxParallelRequests not implemented"},
    };
    for (const auto& [call, text] : cases) {
        try {
            call();
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(text, e.what());
        }
    }
}

// Tracked writes its label when destroyed, but only while it still owns the log pointer. A move
// takes the pointer and leaves the source silent, so moves into the request and the vector log
// nothing.
TEST(ServiceRequest, ReleasesTheFutureBeforeTheCallback) {
    std::vector<std::string> released;
    struct Tracked {
        std::vector<std::string>* log = nullptr;
        const char* what = "";
        Tracked() = default;
        Tracked(std::vector<std::string>* l, const char* w) : log(l), what(w) {}
        Tracked(Tracked&& other) noexcept { *this = std::move(other); }
        Tracked& operator=(Tracked&& other) noexcept {
            log = std::exchange(other.log, nullptr);
            what = other.what;
            return *this;
        }
        ~Tracked() {
            if (log != nullptr) {
                log->push_back(what);
            }
        }
    };
    {
        tq::ServiceRequest<Tracked, int> request;
        request.requestId = 65535;
        request.transactionId = 12;
        // The callback's Tracked sits in a shared_ptr captured by the lambda, so it is destroyed
        // when the std::function holding it is.
        request.callback = [t = std::make_shared<Tracked>(&released, "callback")](const tq::TransactionId&, int) {};
        request.future = Tracked(&released, "future");
        std::vector<tq::ServiceRequest<Tracked, int>> open;
        open.push_back(std::move(request));
        EXPECT_TRUE(released.empty());
    }
    // Leaving the scope destroys the request in the vector; the order shows its future is released
    // before its callback.
    EXPECT_EQ((std::vector<std::string>{"future", "callback"}), released);
}

}  // namespace
