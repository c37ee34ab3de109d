#include "ConditionCheckerModule/testsupport/PlatformClients.h"
#include "MainModule/MainModuleImpl.h"
#include "MainModule/ModuleFactory.h"
#include "MainModule/QevLoggerFactory.h"
#include "OutputModule/zuno/ZunoOutputModuleInterface.h"
#include "PersistencyModule/PersistencyModuleImpl.h"

#include <ara/exec/application_client.h>
#include <ara/phm/phm.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <thread>

namespace {

using tq::ModuleStatus;

// Persistency whose initialize reports failure; every other member is the real persistency
// module's.
class FailingPersistency final : public qev::PersistencyModuleImpl {
public:
    bool initialize() override { return false; }
};

// Zuno output module in which every lifecycle call returns false and the wiring setters do
// nothing. Its status stays CREATED, and it hands out an empty output interface.
class FailingZuno final : public qev::ZunoOutputModuleInterface, public std::enable_shared_from_this<FailingZuno> {
public:
    bool initialize() override { return false; }
    bool reinitialize() override { return false; }
    bool shutdown() override { return false; }
    bool start() override { return false; }
    bool stop() override { return false; }
    ModuleStatus getStatus() const override { return ModuleStatus::CREATED; }
    void setTransactionIdGenerator(std::shared_ptr<tq::TransactionIdGenerator>) override {}
    void setMessageBacklog(std::shared_ptr<tq::MessageBacklog>) override {}
    std::weak_ptr<qev::ObjectOutputMessageInterface> getObjectOutputMessageInterface() override { return {}; }
    void setObjectInputMessageInterface(std::weak_ptr<qev::ObjectInputMessageInterface>) override {}
    void setQevConfiguationInterface(std::weak_ptr<qev::QevConfigurationInterface>) override {}
};

// The real factory, with one module replaced where a test needs it to fail.
class TestFactory final : public qev::ModuleFactoryBase {
public:
    // Both flags are read on each create call, so a test sets them before run() lets the main
    // module build its modules.
    bool failPersistency = false;
    bool failZuno = false;

    std::shared_ptr<qev::MainModuleInterface> createMainModule() const override { return real_.createMainModule(); }
    std::shared_ptr<qev::CoreModuleInterface> createCoreModule() const override { return real_.createCoreModule(); }
    std::shared_ptr<qev::ConditionCheckerModuleInterface> createConditionCheckerModule() const override {
        return real_.createConditionCheckerModule();
    }
    std::shared_ptr<qev::TriggerNotificationModuleInterface> createTriggerNotificationModule() const override {
        return real_.createTriggerNotificationModule();
    }
    std::shared_ptr<qev::PersistencyModuleInterface> createPersistencyModule() const override {
        return failPersistency ? std::make_shared<FailingPersistency>() : real_.createPersistencyModule();
    }
    std::shared_ptr<qev::ZunoOutputModuleInterface> createZunoOutputModule() const override {
        return failZuno ? std::make_shared<FailingZuno>() : real_.createZunoOutputModule();
    }
    std::shared_ptr<qev::DiagnosticNotificationOutputModuleInterface> createDiagnosticNotificationOutputModule()
        const override {
        return real_.createDiagnosticNotificationOutputModule();
    }
    std::shared_ptr<qev::DiagnosisModuleInterface> createDiagnosisModule() const override {
        return real_.createDiagnosisModule();
    }
    std::shared_ptr<tq::health::HealthModuleInterface> createHealthModule() const override {
        return real_.createHealthModule();
    }
    std::shared_ptr<tq::network::SomeIpController> createSomeIpController() const override {
        return real_.createSomeIpController();
    }
    std::shared_ptr<tq::ApplicationStateControllerBase> createApplicationStateController() const override {
        return real_.createApplicationStateController();
    }
    std::shared_ptr<tq::health::HealthManagerBase> createHealthManager() const override {
        return real_.createHealthManager();
    }
    std::shared_ptr<tq::TimerManagerBase> createTimerManager(std::shared_ptr<tq::ThreadPoolBase> pool) const override {
        return real_.createTimerManager(std::move(pool));
    }
    std::shared_ptr<tq::ThreadPoolBase> createThreadPool(std::uint8_t workers) const override {
        return real_.createThreadPool(workers);
    }

private:
    // Every creation goes to this real factory unless a failure flag picks a failing module
    // instead.
    qev::ModuleFactory real_;
};

// Runs the whole system in this process, as the process entry does, on a thread of its own.
class System : public ::testing::Test {
protected:
    void SetUp() override {
        ara::exec::testing::reset();
        ara::phm::testing::reset();
        tq::log::LoggerBase::initLogging("QEV", "QEV", tq::log::LogLevel::INFO);
        capture.setThreshold(ara::log::LogLevel::kInfo);
    }

    // A run still going, as after a failed assertion, is ended with SIGTERM and joined; destroying
    // a joinable std::thread would call std::terminate.
    void TearDown() override {
        if (runner.joinable()) {
            signal(SIGTERM);
            runner.join();
        }
        // A system that failed to start or to shut down leaves the platform's vehicle-service
        // clients, which live as long as the process, initialised: the next test's system gets
        // them as an engine starting anew would.
        qev::testing::resetPlatformClients();
    }

    // Wires the main module as the process entry would, giving it the factory, the MAIN logger and
    // the logger factory before runQEV. runQEV then blocks the runner thread until the run ends,
    // and its return value is stored in result.
    void run() {
        auto loggers = std::make_shared<qev::QevLoggerFactory>();
        mainModule = factory->createMainModule();
        mainModule->setModuleFactory(factory);
        mainModule->setLogger(loggers->getLogger("MAIN"));
        mainModule->setLoggerFactory(loggers);
        runner = std::thread([this] { result = mainModule->runQEV(); });
    }

    // Delivers the signal number as the signal thread would, through the main module's signal
    // interface, so it needs run() to have made mainModule.
    void signal(int number) { mainModule->getSignalInterface().lock()->receivedSignal(tq::TransactionId(), number); }

    // Blocks until runQEV returns; result is read only after the join, so the runner's write to it
    // is visible here.
    bool finish() {
        runner.join();
        return result;
    }

    // Waits up to 20 s until at least `occurrence` MAIN lines starting with prefix are captured;
    // the second start, for example, needs occurrence 2.
    bool waitForMain(const std::string& prefix, std::size_t occurrence = 1) {
        return capture.waitForCount(
            [&](const ara::log::LogRecord& r) { return r.context == "MAIN" && r.text.rfind(prefix, 0) == 0; },
            occurrence, std::chrono::seconds(20));
    }

    /// The module step lines of MAIN, without their times: "Init PERS 1".
    std::vector<std::string> steps() const {
        // Keeps the action, the four-letter module and the 0/1 outcome, and drops the microsecond
        // count. For example, "Init PERS 123 microseconds 1" becomes "Init PERS 1", and "Time
        // needed to start: ..." is cut at its colon.
        static const std::regex step("^((?:Init|Started|Stopped|Reinit|Shut down) [A-Z]{4}) \\d+ microseconds ([01])$");
        std::vector<std::string> result;
        for (const auto& text : capture.texts("MAIN")) {
            std::smatch m;
            if (std::regex_match(text, m, step)) {
                result.push_back(m[1].str() + " " + m[2].str());
            } else if (text.rfind("Time needed to ", 0) == 0) {
                result.push_back(text.substr(0, text.find(':')));
            }
        }
        return result;
    }

    // Captures from its construction at kInfo; SetUp sets the threshold again for each test.
    ara::log::LogCapture capture{ara::log::LogLevel::kInfo};
    std::shared_ptr<TestFactory> factory = std::make_shared<TestFactory>();
    std::shared_ptr<qev::MainModuleInterface> mainModule;
    std::thread runner;
    bool result = false;
};

// Returns the elements from `from` up to but not including `to`, sorted, so steps whose order
// varies between the two interleaved chains compare as a set.
std::vector<std::string> sortedSlice(const std::vector<std::string>& all, std::size_t from, std::size_t to) {
    std::vector<std::string> slice(all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(to));
    std::sort(slice.begin(), slice.end());
    return slice;
}

TEST_F(System, RunsFromStartToAnOrderlyEndOnSigterm) {
    run();
    ASSERT_TRUE(waitForMain("Time needed to start"));
    // Three health reports are awaited so the rhythm check below has intervals to measure.
    ASSERT_TRUE(ara::phm::testing::waitForCheckpoints(3, std::chrono::seconds(20)));
    signal(SIGTERM);
    EXPECT_TRUE(finish());

    const auto texts = capture.texts("MAIN");
    ASSERT_FALSE(texts.empty());
    // rfind at position 0 returns 0 only when the first MAIN line begins with the version and
    // variant prefix.
    EXPECT_EQ(0u, texts.front().rfind(" QEV Version: 0.9.8 QEV Variant: ", 0)) << texts.front();

    const auto s = steps();
    // The 34 steps are 8 inits, the initialise time, 6 starts, and then 19 lines from the HEAL
    // start to the shut-down time.
    ASSERT_EQ(34u, s.size()) << ::testing::PrintToString(s);
    EXPECT_EQ("Init PERS 1", s[0]);
    // The two chains interleave; within each, the order is fixed.
    EXPECT_EQ((std::vector<std::string>{"Init CHEC 1", "Init CORE 1", "Init DIAG 1", "Init DINO 1", "Init HEAL 1",
                                        "Init TRIG 1", "Init ZUNO 1"}),
              sortedSlice(s, 1, 8));
    EXPECT_EQ("Time needed to initialize", s[8]);
    EXPECT_EQ((std::vector<std::string>{"Started CHEC 1", "Started CORE 1", "Started DIAG 1", "Started DINO 1",
                                        "Started TRIG 1", "Started ZUNO 1"}),
              sortedSlice(s, 9, 15));
    const std::vector<std::string> rest(s.begin() + 15, s.end());
    // From here the order is total: HEAL starts last and stops only after the stop time, and PERS
    // and HEAL shut down before the other modules.
    EXPECT_EQ((std::vector<std::string>{"Started HEAL 1", "Time needed to start", "Stopped CORE 1", "Stopped CHEC 1",
                                        "Stopped TRIG 1", "Stopped ZUNO 1", "Stopped DINO 1", "Stopped DIAG 1",
                                        "Time needed to stop", "Stopped HEAL 1", "Shut down PERS 1",
                                        "Shut down HEAL 1", "Shut down CORE 1", "Shut down CHEC 1", "Shut down TRIG 1",
                                        "Shut down ZUNO 1", "Shut down DINO 1", "Shut down DIAG 1",
                                        "Time needed to shut down"}),
              rest);

    // Exactly two states are reported: Running once the start is done and Terminating on the
    // SIGTERM end.
    EXPECT_EQ((std::vector<ara::exec::ApplicationState>{ara::exec::ApplicationState::kRunning,
                                                        ara::exec::ApplicationState::kTerminating}),
              ara::exec::testing::reportedStates());
    const auto checkpoints = ara::phm::testing::checkpoints();
    for (std::size_t i = 0; i < checkpoints.size(); ++i) {
        EXPECT_EQ("QEV", checkpoints[i].instanceId);
        EXPECT_EQ(6003, checkpoints[i].supervisedEntityId);
        EXPECT_EQ(6003, checkpoints[i].checkpointId);
        // Example: the third report (i = 2) must come at least 800 * 2 - 100 = 1500 ms after the
        // first.
        if (i > 0) {
            // The rhythm is fixed from the thread's start: never earlier than the 800 ms cycle
            // (less the delay of the first report behind that start).
            EXPECT_GE(checkpoints[i].at - checkpoints[0].at, std::chrono::milliseconds(800 * i - 100));
        }
    }
}

// With persistency failing, CHEC and DINO fail with it while the other five still initialise. The
// run ends false without any start, and no application state is reported.
TEST_F(System, FailingPersistencyStillLetsTheAuxiliaryChainInitialise) {
    factory->failPersistency = true;
    run();
    EXPECT_FALSE(finish());
    const auto s = steps();
    ASSERT_EQ(9u, s.size()) << ::testing::PrintToString(s);
    EXPECT_EQ("Init PERS 0", s[0]);
    EXPECT_EQ((std::vector<std::string>{"Init CHEC 0", "Init CORE 1", "Init DIAG 1", "Init DINO 0", "Init HEAL 1",
                                        "Init TRIG 1", "Init ZUNO 1"}),
              sortedSlice(s, 1, 8));
    EXPECT_TRUE(ara::exec::testing::reportedStates().empty());
}

// With Zuno failing, CORE, DIAG, HEAL and TRIG also report 0 while CHEC and DINO still succeed.
TEST_F(System, FailingZunoSkipsTheRestOfItsChainOnly) {
    factory->failZuno = true;
    run();
    EXPECT_FALSE(finish());
    const auto s = steps();
    ASSERT_EQ(9u, s.size()) << ::testing::PrintToString(s);
    EXPECT_EQ((std::vector<std::string>{"Init CHEC 1", "Init CORE 0", "Init DIAG 0", "Init DINO 1", "Init HEAL 0",
                                        "Init TRIG 0", "Init ZUNO 0"}),
              sortedSlice(s, 1, 8));
}

// SIGUSR1 stops and reinitialises, leaving the module INITIALIZED. SIGUSR2 runs the start a second
// time and returns it to RUNNING, and SIGTERM then ends the run with true.
TEST_F(System, Sigusr1StopsAndReinitialisesAndSigusr2StartsAgain) {
    run();
    ASSERT_TRUE(waitForMain("Time needed to start"));
    signal(SIGUSR1);
    ASSERT_TRUE(waitForMain("Time needed to reinitialize"));
    EXPECT_EQ(ModuleStatus::INITIALIZED, mainModule->getStatus());
    signal(SIGUSR2);
    ASSERT_TRUE(waitForMain("Time needed to start", 2));
    EXPECT_EQ(ModuleStatus::RUNNING, mainModule->getStatus());
    signal(SIGTERM);
    EXPECT_TRUE(finish());
}

TEST_F(System, SigtermAfterSigusr1FailsTheShutdownAtTheCore) {
    run();
    ASSERT_TRUE(waitForMain("Time needed to start"));
    signal(SIGUSR1);
    ASSERT_TRUE(waitForMain("Time needed to reinitialize"));
    signal(SIGTERM);
    EXPECT_FALSE(finish());
    const auto s = steps();
    // These are the last ten steps. After SIGUSR1, HEAL still stops and PERS and HEAL shut down,
    // but CORE's shut-down fails and so does every module's after it. The run returns false and
    // the status stays INITIALIZED.
    const std::vector<std::string> shutdown(s.end() - 10, s.end());
    EXPECT_EQ((std::vector<std::string>{"Stopped HEAL 1", "Shut down PERS 1", "Shut down HEAL 1", "Shut down CORE 0",
                                        "Shut down CHEC 0", "Shut down TRIG 0", "Shut down ZUNO 0", "Shut down DINO 0",
                                        "Shut down DIAG 0", "Time needed to shut down"}),
              shutdown);
    EXPECT_EQ(ModuleStatus::INITIALIZED, mainModule->getStatus());
}

TEST_F(System, InternalRestartStopsReinitialisesAndStartsAgain) {
    run();
    ASSERT_TRUE(waitForMain("Time needed to start"));
    EXPECT_FALSE(mainModule->start());  // already running: refused without a line
    // The cast checks that the main module also implements ApplicationStatusInterface, through
    // which the internal restart is asked for.
    auto restart = std::dynamic_pointer_cast<qev::ApplicationStatusInterface>(mainModule);
    ASSERT_TRUE(restart);
    restart->requestInternalRestart(tq::TransactionId());
    ASSERT_TRUE(waitForMain("Time needed to start", 2));
    const auto s = steps();
    // A restart makes exactly one stop and one reinitialise before the second start.
    EXPECT_EQ(1, std::count(s.begin(), s.end(), "Time needed to stop"));
    EXPECT_EQ(1, std::count(s.begin(), s.end(), "Time needed to reinitialize"));
    signal(SIGTERM);
    EXPECT_TRUE(finish());
}

TEST_F(System, UnhandledSignalsAreReportedAsNotProcessed) {
    run();
    ASSERT_TRUE(waitForMain("Time needed to start"));
    signal(SIGABRT);
    // The SIGABRT message is refused, with its id and signal in the text, yet the run goes on and
    // still ends true on SIGTERM.
    ASSERT_TRUE(capture.waitFor([](const ara::log::LogRecord& r) {
        return std::regex_match(r.text,
                                std::regex("Cannot process Message\\(type=SIGNAL_RECEIVED id=\\d+ signal=SIGABRT \\(6\\)\\)"));
    }));
    signal(SIGTERM);
    EXPECT_TRUE(finish());
}

}  // namespace
