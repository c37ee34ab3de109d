// The condition checker module with its 48 vehicle-service clients wired in: the clients come
// from the service factory, follow the module's life cycle, supervise their service with the
// configured time-outs, and hand their content to the module, on a fake vehicle bus.

#include "ConditionCheckerModule/ConditionCheckerModuleGenerated.h"
#include "ConditionCheckerModule/ConditionCheckerServiceFactoryAraImpl.h"
#include "ConditionCheckerModule/testsupport/CallTrace.h"
#include "ConditionCheckerModule/testsupport/FixedServiceConfiguration.h"
#include "ConditionCheckerModule/testsupport/PlatformClients.h"
#include "ConditionCheckerModule/testsupport/RecordingConditionMessageInterface.h"
#include "ConditionCheckerModule/testsupport/RecordingServiceStatusInterface.h"

#include <ConditionCheckerModule/clients/VehicleServiceClientBases.h>
#include <ara/com/testing/FakeVehicleBus.h>
#include <ara/log/LogCapture.h>
#include <kpx/services/acc/ACCProxy.h>
#include <tq/testing/ManualTimerManager.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using ara::com::testing::FakeVehicleBus;
using qev::testing::platformClients;
using Lines = std::vector<std::string>;
using Statuses = std::vector<int>;

// SERVICES is the client count. CARBODY and CLAMPCONTROL turn enum values into indexes into
// platformClients(), which the tests treat as listed in enum order. The status numbers are the
// values that getStatus() reports.
constexpr std::size_t SERVICES = qev::CONDITION_CHECKER_SERVICE_COUNT;
constexpr std::size_t CARBODY = static_cast<std::size_t>(qev::ConditionCheckerService::CARBODY);
constexpr std::size_t CLAMPCONTROL = static_cast<std::size_t>(qev::ConditionCheckerService::CLAMPCONTROL);
constexpr int NOT_INITIALIZED = 0, INITIALIZED = 1, RUNNING = 2, STOPPED = 3;

// Collects every platform client's status in list order, so the whole set can be compared with
// split() in one check.
Statuses statuses() {
    Statuses result;
    for (const auto& client : platformClients()) {
        result.push_back(client->getStatus());
    }
    return result;
}

/// `count` clients in `first`, then the rest in `rest`.
Statuses split(std::size_t count, int first, int rest) {
    // For example, split(11, RUNNING, INITIALIZED) gives 11 RUNNING entries followed by 37
    // INITIALIZED ones, and a count of 0 makes every entry equal to rest. The count must not
    // exceed SERVICES.
    Statuses result(SERVICES, rest);
    std::fill_n(result.begin(), count, first);
    return result;
}

// Passing 0 as the start position to rfind tests for a match only at the start, so this is a
// prefix test. An empty prefix always matches.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

class ConditionCheckerModuleWiring : public ::testing::Test {
protected:
    // The constructor only wires the collaborators and makes no life-cycle call, so each test
    // begins with every client NOT_INITIALIZED.
    ConditionCheckerModuleWiring() {
        // The tests treat these values as milliseconds: the initial time-out fires after 699 + 1
        // ms, and the general one after 299 + 1 ms.
        configuration->initialTimeout = 700;
        configuration->generalTimeout = 300;
        module->setLogger(tq::testing::makeLogger("CHEC"));
        module->setTransactionIdGenerator(std::make_shared<tq::TransactionIdGenerator>());
        module->setTimerManager(timers);
        module->setServiceFactory(std::make_shared<qev::ConditionCheckerServiceFactoryAraImpl>());
        module->setServiceConfigurationInterface(configuration);
        module->setConditionMessageInterface(core);
        module->setServiceStatusInterface(diagnosis);
    }

    // The module is stopped and shut down only if the test still holds it, since the outlive test
    // releases it. The platform clients and timers are then reset so the next test starts fresh.
    ~ConditionCheckerModuleWiring() override {
        if (module) {
            module->stop();
            module->shutdown();
        }
        qev::testing::resetPlatformClients();
        timers->reset();
    }

    /// Returns once the module has handled what was queued before.
    void drain() {
        // A service error event with method id 65535 serves as a fence. The module reports it to
        // diagnosis under the fence's id, and seeing that line is taken to mean everything queued
        // earlier has been handled. Each call uses a fresh id (1000000, 1000001, ...) so an old
        // fence's line cannot satisfy the wait.
        const tq::TransactionId fence = 1000000 + fences++;
        tq::ServiceErrorEvent event;
        event.methodId = 65535;
        module->serviceErrorEvent(fence, event);
        // The event is otherwise default-constructed, hence the INITIAL_NO_INFORMATION status and
        // serviceId=0 in the expected line.
        ASSERT_TRUE(trace->waitFor("setServiceErrorStatus id=" + std::to_string(fence.getValue()) +
                                   " (status=INITIAL_NO_INFORMATION serviceId=0 methodId=65535)"));
    }

    Lines traced(const std::string& prefix) const {
        Lines found;
        for (const auto& line : trace->lines()) {
            // The fences' own lines are dropped so that counts see only what the module reported.
            if (startsWith(line, prefix) && line.find("methodId=65535") == std::string::npos) {
                found.push_back(line);
            }
        }
        return found;
    }

    // The bus delivers on platform threads, so the tests wait with waitFor and waitIdle instead of
    // checking right away. Declared before module, the bus is destroyed after it.
    FakeVehicleBus bus{FakeVehicleBus::Threading::kPlatformThreads};
    ara::log::LogCapture capture;
    // The core and diagnosis sinks share one trace, so their calls land in a single ordered list:
    // drain() reads the diagnosis lines from it and the tests read the core lines.
    std::shared_ptr<qev::testing::CallTrace> trace = std::make_shared<qev::testing::CallTrace>();
    std::shared_ptr<qev::testing::RecordingConditionMessageInterface> core =
        std::make_shared<qev::testing::RecordingConditionMessageInterface>(trace);
    std::shared_ptr<qev::testing::RecordingServiceStatusInterface> diagnosis =
        std::make_shared<qev::testing::RecordingServiceStatusInterface>(trace);
    std::shared_ptr<qev::testing::FixedServiceConfiguration> configuration =
        std::make_shared<qev::testing::FixedServiceConfiguration>();
    std::shared_ptr<tq::testing::ManualTimerManager> timers = std::make_shared<tq::testing::ManualTimerManager>();
    std::shared_ptr<qev::ConditionCheckerModuleGenerated> module = std::make_shared<qev::ConditionCheckerModuleGenerated>();
    std::uint32_t fences = 0;
};

// Each life-cycle step moves all clients together. reinitialize() returns stopped clients to
// INITIALIZED, and shutdown() returns them to NOT_INITIALIZED.
TEST_F(ConditionCheckerModuleWiring, EveryClientFollowsTheModulesLifeCycle) {
    EXPECT_EQ(split(0, 0, NOT_INITIALIZED), statuses());
    ASSERT_TRUE(module->initialize());
    EXPECT_EQ(split(0, 0, INITIALIZED), statuses());
    ASSERT_TRUE(module->start());
    EXPECT_EQ(split(0, 0, RUNNING), statuses());
    ASSERT_TRUE(module->stop());
    EXPECT_EQ(split(0, 0, STOPPED), statuses());
    ASSERT_TRUE(module->reinitialize());
    EXPECT_EQ(split(0, 0, INITIALIZED), statuses());
    ASSERT_TRUE(module->start());
    ASSERT_TRUE(module->stop());
    ASSERT_TRUE(module->shutdown());
    EXPECT_EQ(split(0, 0, NOT_INITIALIZED), statuses());
}

TEST_F(ConditionCheckerModuleWiring, EachClientReportsAsItsOwnServiceAfterTheConfiguredTimeOuts) {
    ASSERT_TRUE(module->initialize());
    ASSERT_TRUE(module->start());
    // 699 ms is 1 ms short of the 700 ms initial time-out, so nothing has fired yet. The extra 1
    // ms below fires every client's initial time-out.
    timers->advance(699ms);
    drain();
    EXPECT_TRUE(traced("setServiceTimeoutStatus").empty());

    timers->advance(1ms);
    drain();
    const auto timeouts = traced("setServiceTimeoutStatus");
    std::set<std::string> services;
    for (const auto& line : timeouts) {
        EXPECT_NE(std::string::npos, line.find("(timeout=INITIAL_SERVICE_TIMEOUT serviceId=")) << line;
        // Keying each line on its text from "serviceId=" onward makes equal counts below mean one
        // report per client, with no service repeated.
        services.insert(line.substr(line.find("serviceId=")));
    }
    EXPECT_EQ(SERVICES, timeouts.size());
    EXPECT_EQ(SERVICES, services.size());
    // Of all clients only the polling one reports request errors.
    for (const auto& line : traced("setServiceErrorStatus")) {
        EXPECT_NE(std::string::npos, line.find("serviceId=24599 ")) << line;  // 0x6017, Odometry
    }

    trace->clear();
    // With the trace cleared, offering ACC should produce exactly one line, reporting the service
    // as available.
    bus.offer("ACC");
    ASSERT_TRUE(trace->waitForCount(1));
    EXPECT_NE(std::string::npos, trace->lines().front().find("(timeout=SERVICE_AVAILABLE serviceId=6010)"));
    bus.withdraw("ACC");
    ASSERT_TRUE(bus.waitIdle());  // the client has seen the service go and supervises it again
    // After withdrawal the 300 ms general time-out applies. At 299 ms only the earlier
    // SERVICE_AVAILABLE line is there, and at 300 ms a GENERAL_SERVICE_TIMEOUT line follows it.
    timers->advance(299ms);
    drain();
    EXPECT_EQ(1u, traced("setServiceTimeoutStatus").size());
    timers->advance(1ms);
    drain();
    const auto general = traced("setServiceTimeoutStatus");
    ASSERT_EQ(2u, general.size());
    EXPECT_NE(std::string::npos, general.back().find("(timeout=GENERAL_SERVICE_TIMEOUT serviceId=6010)"));
}

TEST_F(ConditionCheckerModuleWiring, AServiceSampleReachesTheChecksAsADataMessageOfItsResource) {
    ASSERT_TRUE(module->initialize());
    ASSERT_TRUE(module->start());
    bus.offer("ACC");
    kpx::services::acc::datatypes::DT_notifications_struct element;
    // The sample is a single notifications element. The checks below follow it from the module's
    // log to the core call.
    element.type = static_cast<kpx::services::acc::datatypes::DT_ACC_notifications_type>(6);
    element.value = 1;
    bus.field("ACC", "notifications").publish(std::vector{element});

    ASSERT_TRUE(capture.waitFor([](const ara::log::LogRecord& record) {
        return startsWith(record.text, "Process Message(type=SERVICE_DATA_RECEIVED_EVENT");
    }));
    const auto processed = capture.texts("CHEC");
    const auto data = std::find_if(processed.begin(), processed.end(), [](const std::string& text) {
        return startsWith(text, "Process Message(type=SERVICE_DATA_RECEIVED_EVENT");
    });
    ASSERT_NE(processed.end(), data);
    // Takes the transaction id between "id=" and the next space, so the core call can be required
    // to carry the same id. For example, "...EVENT id=12 resource=..." gives "12".
    const auto id = data->substr(data->find("id=") + 3, data->find(' ', data->find("id=")) - data->find("id=") - 3);
    EXPECT_EQ("Process Message(type=SERVICE_DATA_RECEIVED_EVENT id=" + id +
                  " resource=ACC_NOTIFICATIONS data={ 0: (type=6 value=1) })",
              *data);
    // ACC_NOTIFICATIONS[type=6].value == 1 switches 0xA675 on, under the data message's id.
    EXPECT_TRUE(trace->waitFor("validateNotification id=" + id + " 0xa675"));
}

TEST_F(ConditionCheckerModuleWiring, AClientThatRefusesToInitialiseLeavesTheLaterOnesUninitialised) {
    // CARBODY's client is already initialized when the module reaches it. Clients up to and
    // including CARBODY show INITIALIZED while the later ones stay NOT_INITIALIZED, so the module
    // initializes clients in index order and stops at the first refusal.
    ASSERT_TRUE(platformClients()[CARBODY]->initialize());  // a second initialisation is refused
    EXPECT_FALSE(module->initialize());
    EXPECT_EQ(split(CARBODY + 1, INITIALIZED, NOT_INITIALIZED), statuses());
    EXPECT_TRUE(capture.contains("CustomInitialization failed"));
    // The clients are shut down directly so that none stays initialized into the next test.
    for (const auto& client : platformClients()) {
        client->shutdown();
    }
}

TEST_F(ConditionCheckerModuleWiring, AClientThatRefusesToStartLeavesTheLaterOnesUnstarted) {
    ASSERT_TRUE(module->initialize());
    ASSERT_TRUE(platformClients()[CLAMPCONTROL]->start());  // a running client refuses to start
    EXPECT_FALSE(module->start());
    // CLAMPCONTROL + 1 = 11, so indexes 0 to 10 are RUNNING and the other 37 are still
    // INITIALIZED.
    Statuses expected = split(CLAMPCONTROL + 1, RUNNING, INITIALIZED);
    EXPECT_EQ(expected, statuses());
    for (std::size_t i = 0; i <= CLAMPCONTROL; ++i) {
        platformClients()[i]->stop();
    }
}

TEST_F(ConditionCheckerModuleWiring, AClientThatOutlivesTheModuleReachesNothing) {
    ASSERT_TRUE(module->initialize());
    ASSERT_TRUE(module->start());
    ASSERT_TRUE(module->stop());
    // The weak_ptr confirms the module object itself was destroyed, not merely released by this
    // test.
    std::weak_ptr<qev::ConditionCheckerModuleGenerated> gone = module;
    module.reset();
    ASSERT_TRUE(gone.expired());

    // Still wired (not shut down), the ACC client finds its service and delivers content.
    const auto acc = platformClients()[0];
    ASSERT_TRUE(acc->start());
    bus.offer("ACC");
    bus.field("ACC", "notifications").publish(std::vector<kpx::services::acc::datatypes::DT_notifications_struct>(1));
    ASSERT_TRUE(bus.waitIdle());
    // A fresh factory is asked for the ACC service, and the check requires it to hold current
    // notifications, showing that the client took in the sample with no module left.
    ASSERT_TRUE(qev::ConditionCheckerServiceFactoryAraImpl().createACCService()->getCurrentNotifications());  // taken in
    timers->advance(1000ms);
    // Even after 1000 ms no core or diagnosis call was traced, and no exception escaped onto the
    // bus threads.
    EXPECT_TRUE(trace->lines().empty());
    EXPECT_EQ(0u, bus.escapedExceptions());
    acc->stop();
}

}  // namespace
