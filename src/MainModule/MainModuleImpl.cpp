/*
 * Runs the application's eight modules through their life cycle and processes signal and restart
 * messages on its own queue. initialize creates the health manager and state controller, creates
 * and wires the modules, and initialises them partly on an auxiliary thread; start, stop,
 * reinitialize and shutdown then walk the modules in fixed orders. Each walk uses a Chain, which
 * stops calling module steps after the first failure but still logs every step with its time. The
 * module's own status changes only when the whole walk succeeded. runQEV drives one life:
 * initialise, start, process messages until a stop is requested, then stop and shut down.
 */
#include "MainModule/MainModuleImpl.h"

#include "ConditionCheckerModule/ConditionCheckerModuleInterface.h"
#include "ConditionCheckerModule/ConditionCheckerServiceFactoryAraImpl.h"
#include "CoreModule/CoreModuleInterface.h"
#include "DiagnosisModule/DiagnosisModuleInterface.h"
#include "DiagnosisModule/DiagnosisServiceFactoryAraImpl.h"
#include "MainModule/ModuleFactoryBase.h"
#include "MainModule/SignalReceivedMessage.h"
#include "MainModule/Versions.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationOutputModuleInterface.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationServiceFactoryImpl.h"
#include "OutputModule/zuno/ZunoOutputModuleInterface.h"
#include "PersistencyModule/PersistencyModuleInterface.h"
#include "TriggerNotificationModule/TriggerNotificationModuleInterface.h"

#include <tq/ApplicationStateControllerBase.h>
#include <tq/MessageBacklog.h>
#include <tq/ThreadPoolBase.h>
#include <tq/TimeMonitor.h>
#include <tq/TimerManagerBase.h>
#include <tq/health/HealthModuleInterface.h>

#include <csignal>
#include <system_error>
#include <thread>

namespace qev::main {

using tq::log::LogLevel;

// Carries one success flag through a series of steps. The constructor's result lets a
// precondition, such as the thread pool's start, decide whether any step runs.
class MainModuleImpl::Chain {
public:
    explicit Chain(MainModuleImpl& owner, bool result = true) : owner_(owner), result_(result) {}

    /// Runs the step while the chain holds and writes "<word><tag> <µs> microseconds <0|1>".
    void step(const char* word, const char* tag, const std::function<bool()>& moduleStep) {
        tq::TimeMonitor stopwatch;
        stopwatch.start();
        // A skipped step is still timed and logged, with result 0.
        if (result_) {
            result_ = moduleStep();
        }
        const auto microseconds = stopwatch.elapsed();
        TQ_LOG_INFO(owner_) << word << tag << " " << microseconds << " microseconds " << (result_ ? 1 : 0);
    }

    bool result() const { return result_; }

private:
    MainModuleImpl& owner_;
    bool result_;
};

namespace {

// Joins the auxiliary thread however the main thread leaves the step.
class JoiningThread {
public:
    // Joins in the destructor, so an exception from a main-thread step leaves the block only after
    // the auxiliary thread has ended. Destroying a joinable std::thread would call std::terminate.
    template <typename F>
    explicit JoiningThread(F&& body) : thread_(std::forward<F>(body)) {}
    ~JoiningThread() { join(); }
    void join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    std::thread thread_;
};

}  // namespace

MainModuleImpl::MainModuleImpl() = default;
MainModuleImpl::~MainModuleImpl() = default;

void MainModuleImpl::setModuleFactory(std::shared_ptr<ModuleFactoryBase> factory) { moduleFactory_ = std::move(factory); }

void MainModuleImpl::setLoggerFactory(std::shared_ptr<tq::log::LoggerFactoryBase> factory) {
    loggerFactory_ = std::move(factory);
}

// All three collaborators must have been set; logger() counts as present once set.
bool MainModuleImpl::checkRequiredInterfaces() { return moduleFactory_ && loggerFactory_ && logger(); }

std::weak_ptr<SignalInterface> MainModuleImpl::getSignalInterface() {
    // shared_from_this needs this object to be owned by a shared_ptr, as createMainModule makes
    // it. The weak result does not keep it alive.
    return std::static_pointer_cast<SignalInterface>(shared_from_this());
}

std::weak_ptr<ApplicationStatusInterface> MainModuleImpl::getApplicationStatusInterface() {
    return std::static_pointer_cast<ApplicationStatusInterface>(shared_from_this());
}

tq::TransactionId MainModuleImpl::receivedSignal(tq::TransactionId id, tq::Signal signal) {
    // Only queues the signal; run handles it later on the module's own thread.
    return enqueue(std::make_unique<SignalReceivedMessage>(id, signal));
}

tq::TransactionId MainModuleImpl::requestInternalRestart(tq::TransactionId id) {
    return enqueue(std::make_unique<tq::Message<MessageTypeMain>>(MessageTypeMain::INTERNAL_RESTART_REQUEST, id));
}

void MainModuleImpl::logTotal(const char* text, std::int64_t microseconds) {
    TQ_LOG_INFO(*this) << text << microseconds << " microseconds ";
}

bool MainModuleImpl::initialize() {
    tq::TimeMonitor total;
    total.start();
    // Allowed from CREATED, or from SHUTDOWN, after which createAndWireModules makes new modules.
    if (getStatus() != tq::ModuleStatus::CREATED && getStatus() != tq::ModuleStatus::SHUTDOWN) {
        return false;
    }
    // The health manager is created inside the condition, so it is skipped when there is no module
    // factory. Any missing piece fails before a module exists, and the status is left as it was.
    const bool collaborators = moduleFactory_ && (healthManager_ = moduleFactory_->createHealthManager()) &&
                               loggerFactory_;
    if (!collaborators) {
        logTotal("Time needed to initialize: ", total.elapsed());
        return false;
    }
    TQ_LOG_INFO(*this) << " QEV Version: " << getQevVersion().getVersionString()
                       << " QEV Variant: " << getQevVariantName()
                       << " Tandor Lib Version: " << tq::getTandorLibVersion().getVersionString()
                       << " Zuno Lib Version: " << getZunoLibVersion()
                       << " Warning DB Baseline: " << getWarningDBBaseline()
                       << " Platform SDK Version: " << getPlatformSdkVersion();
    applicationStateController_ = moduleFactory_->createApplicationStateController();
    // A failed state report is only logged; initialisation goes on.
    if (!applicationStateController_->reportApplicationState(tq::ApplicationState::INITIALIZING)) {
        TQ_LOG_ERROR(*this) << "Setting application state to 'INITIALIZING' failed";
    }
    createAndWireModules();

    Chain mainChain(*this);
    // PERS is initialised alone on this thread before the auxiliary thread starts. If it fails,
    // CHEC and DINO are skipped, but the auxiliary chain still runs from its own start.
    mainChain.step("Init ", "PERS", [this] { return pers_->initialize(); });
    bool auxiliaryResult = true;
    {
        JoiningThread auxiliary([this, &auxiliaryResult] {
            Chain chain(*this);
            // Exceptions are caught here because one leaving a std::thread body would call
            // std::terminate; each counts as a failed initialisation.
            try {
                chain.step("Init ", "ZUNO", [this] { return zuno_->initialize(); });
                chain.step("Init ", "CORE", [this] { return core_->initialize(); });
                chain.step("Init ", "TRIG", [this] { return trig_->initialize(); });
                chain.step("Init ", "HEAL", [this] { return heal_->initialize(); });
                chain.step("Init ", "DIAG", [this] { return diag_->initialize(); });
                auxiliaryResult = chain.result();
            } catch (const std::system_error& e) {
                TQ_LOG_ERROR(*this) << "system_error during module initialization: " << e.what();
                auxiliaryResult = false;
            } catch (const std::exception& e) {
                TQ_LOG_ERROR(*this) << "exception during module initialization: " << e.what();
                auxiliaryResult = false;
            } catch (...) {
                TQ_LOG_ERROR(*this) << "unknown error during module initialization";
                auxiliaryResult = false;
            }
        });
        // CHEC and DINO run on this thread while the auxiliary thread works through its five
        // modules.
        mainChain.step("Init ", "CHEC", [this] { return chec_->initialize(); });
        mainChain.step("Init ", "DINO", [this] { return dino_->initialize(); });
    }
    // auxiliaryResult is read only after the block's end has joined the thread that writes it.
    const bool result = mainChain.result() && auxiliaryResult;
    if (result) {
        setStatus(tq::ModuleStatus::INITIALIZED);
    }
    logTotal("Time needed to initialize: ", total.elapsed());
    return result;
}

void MainModuleImpl::createAndWireModules() {
    pers_ = moduleFactory_->createPersistencyModule();
    core_ = moduleFactory_->createCoreModule();
    heal_ = moduleFactory_->createHealthModule();
    chec_ = moduleFactory_->createConditionCheckerModule();
    trig_ = moduleFactory_->createTriggerNotificationModule();
    zuno_ = moduleFactory_->createZunoOutputModule();
    dino_ = moduleFactory_->createDiagnosticNotificationOutputModule();
    diag_ = moduleFactory_->createDiagnosisModule();

    // Each module gets a logger named after its tag, the same tag its chain steps log.
    core_->setLogger(loggerFactory_->getLogger("CORE"));
    pers_->setLogger(loggerFactory_->getLogger("PERS"));
    heal_->setLogger(loggerFactory_->getLogger("HEAL"));
    chec_->setLogger(loggerFactory_->getLogger("CHEC"));
    trig_->setLogger(loggerFactory_->getLogger("TRIG"));
    zuno_->setLogger(loggerFactory_->getLogger("ZUNO"));
    dino_->setLogger(loggerFactory_->getLogger("DINO"));
    diag_->setLogger(loggerFactory_->getLogger("DIAG"));

    heal_->setHealthManager(healthManager_);
    heal_->setAliveSupervisionCyclicTime(800);
    heal_->setHealthStatusLoggingCyclicTime(0);
    // Checkpoint 1 is the only one that HealthManager maps.
    heal_->setAliveSupervisionCheckpoint(1);

    // One generator serves six modules and this one, so all transaction ids come from one
    // sequence.
    auto generator = std::make_shared<tq::TransactionIdGenerator>();
    chec_->setTransactionIdGenerator(generator);
    trig_->setTransactionIdGenerator(generator);
    core_->setTransactionIdGenerator(generator);
    zuno_->setTransactionIdGenerator(generator);
    dino_->setTransactionIdGenerator(generator);
    diag_->setTransactionIdGenerator(generator);
    setTransactionIdGenerator(generator);
    // One count of every module's queued messages: a tester's routine start is answered once it
    // is back at its low mark, so that a tester sending faster than the modules work waits.
    auto backlog = std::make_shared<tq::MessageBacklog>();
    backlog->setLogger(logger());
    chec_->setMessageBacklog(backlog);
    trig_->setMessageBacklog(backlog);
    core_->setMessageBacklog(backlog);
    zuno_->setMessageBacklog(backlog);
    dino_->setMessageBacklog(backlog);
    diag_->setMessageBacklog(backlog);
    setMessageBacklog(backlog);

    // The pool has four threads and is shared with the timer manager; only CHEC, TRIG, CORE and
    // DIAG get timers.
    threadPool_ = moduleFactory_->createThreadPool(4);
    timerManager_ = moduleFactory_->createTimerManager(threadPool_);
    chec_->setTimerManager(timerManager_);
    trig_->setTimerManager(timerManager_);
    core_->setTimerManager(timerManager_);
    diag_->setTimerManager(timerManager_);

    chec_->setServiceFactory(std::make_shared<ConditionCheckerServiceFactoryAraImpl>());
    // Interfaces are taken from modules that are created but not yet initialised. Conditions flow
    // from CHEC, TRIG and DIAG into CORE, and CORE's objects flow out to ZUNO and DINO.
    chec_->setServiceConfigurationInterface(pers_->getServiceConfigurationInterface());
    core_->addNotificationTriggerResultInterface(trig_->getNotificationTriggerResultInterface());
    core_->setNotificationCreationInterface(pers_->getNotificationCreationInterface());
    core_->setQevConfiguationInterface(pers_->getQevNotificationConfigurationInterface());
    core_->addObjectOutputMessageInterface(zuno_->getObjectOutputMessageInterface());
    core_->addObjectOutputMessageInterface(dino_->getObjectOutputMessageInterface());
    chec_->setConditionMessageInterface(core_->getConditionMessageInterface());
    chec_->setServiceStatusInterface(diag_->getServiceStatusInterface());
    trig_->setConditionMessageInterface(core_->getConditionMessageInterface());
    trig_->setNotificationMapInterface(pers_->getNotificationMapInterface());
    zuno_->setQevConfiguationInterface(pers_->getQevNotificationConfigurationInterface());
    zuno_->setObjectInputMessageInterface(core_->getObjectInputMessageInterface());
    diag_->setServiceConfigurationInterface(pers_->getServiceConfigurationInterface());
    diag_->setConditionMessageInterface(core_->getConditionMessageInterface());
    diag_->setDiagnosisServiceFactory(std::make_shared<diag::DiagnosisServiceFactoryAraImpl>());
    dino_->setDiagnosticNotificationServiceFactory(std::make_shared<dino::DiagnosticNotificationServiceFactoryImpl>());
}

bool MainModuleImpl::start() {
    tq::TimeMonitor total;
    total.start();
    // If the thread pool fails to start, it seeds the chain with false and every module step is
    // skipped.
    if (getStatus() != tq::ModuleStatus::INITIALIZED && getStatus() != tq::ModuleStatus::STOPPED) {
        return false;
    }
    Chain mainChain(*this, threadPool_->start());
    bool auxiliaryResult = true;
    {
        // CHEC starts on the auxiliary thread alongside CORE to DIAG here; any exception there
        // counts as a failure.
        JoiningThread auxiliary([this, &auxiliaryResult] {
            Chain chain(*this);
            try {
                chain.step("Started ", "CHEC", [this] { return chec_->start(); });
                auxiliaryResult = chain.result();
            } catch (...) {
                auxiliaryResult = false;  // a throwing start counts as a failed one
            }
        });
        mainChain.step("Started ", "CORE", [this] { return core_->start(); });
        mainChain.step("Started ", "ZUNO", [this] { return zuno_->start(); });
        mainChain.step("Started ", "TRIG", [this] { return trig_->start(); });
        mainChain.step("Started ", "DINO", [this] { return dino_->start(); });
        mainChain.step("Started ", "DIAG", [this] { return diag_->start(); });
    }
    // HEAL starts last, and only when every other start succeeded.
    Chain healthChain(*this, mainChain.result() && auxiliaryResult);
    healthChain.step("Started ", "HEAL", [this] { return heal_->start(); });
    const bool result = healthChain.result();
    // On failure the status stays as it was, and runQEV stops whatever did start.
    if (result) {
        setStatus(tq::ModuleStatus::RUNNING);
        if (!applicationStateController_->reportApplicationState(tq::ApplicationState::RUNNING)) {
            TQ_LOG_ERROR(*this) << "Setting application state to 'RUNNING' failed";
        }
    }
    logTotal("Time needed to start: ", total.elapsed());
    return result;
}

bool MainModuleImpl::stop() {
    tq::TimeMonitor total;
    total.start();
    // Allowed only from RUNNING. HEAL is not stopped here and keeps running while the application
    // is STOPPED, until shutdown stops it.
    if (getStatus() != tq::ModuleStatus::RUNNING) {
        return false;
    }
    // The thread pool stops first; if that fails, no module is stopped and the status stays
    // RUNNING.
    Chain chain(*this, threadPool_->stop());
    chain.step("Stopped ", "CORE", [this] { return core_->stop(); });
    chain.step("Stopped ", "CHEC", [this] { return chec_->stop(); });
    chain.step("Stopped ", "TRIG", [this] { return trig_->stop(); });
    chain.step("Stopped ", "ZUNO", [this] { return zuno_->stop(); });
    chain.step("Stopped ", "DINO", [this] { return dino_->stop(); });
    chain.step("Stopped ", "DIAG", [this] { return diag_->stop(); });
    if (chain.result()) {
        setStatus(tq::ModuleStatus::STOPPED);
    }
    logTotal("Time needed to stop: ", total.elapsed());
    return chain.result();
}

bool MainModuleImpl::reinitialize() {
    tq::TimeMonitor total;
    total.start();
    if (getStatus() != tq::ModuleStatus::INITIALIZED && getStatus() != tq::ModuleStatus::STOPPED) {
        return false;
    }
    // The timer manager and thread pool are reset first, and the pool only when the timers reset.
    // HEAL is not reinitialised.
    Chain chain(*this, timerManager_->reset() && threadPool_->reset());
    chain.step("Reinit ", "PERS", [this] { return pers_->reinitialize(); });
    chain.step("Reinit ", "CHEC", [this] { return chec_->reinitialize(); });
    chain.step("Reinit ", "TRIG", [this] { return trig_->reinitialize(); });
    chain.step("Reinit ", "CORE", [this] { return core_->reinitialize(); });
    chain.step("Reinit ", "ZUNO", [this] { return zuno_->reinitialize(); });
    chain.step("Reinit ", "DINO", [this] { return dino_->reinitialize(); });
    chain.step("Reinit ", "DIAG", [this] { return diag_->reinitialize(); });
    if (chain.result()) {
        setStatus(tq::ModuleStatus::INITIALIZED);
    }
    logTotal("Time needed to reinitialize: ", total.elapsed());
    return chain.result();
}

bool MainModuleImpl::shutdown() {
    tq::TimeMonitor total;
    total.start();
    if (getStatus() != tq::ModuleStatus::INITIALIZED && getStatus() != tq::ModuleStatus::STOPPED) {
        return false;
    }
    if (!applicationStateController_->reportApplicationState(tq::ApplicationState::SHUTTINGDOWN)) {
        TQ_LOG_ERROR(*this) << "Setting application state to 'SHUTTINGDOWN' failed";
    }
    Chain chain(*this);
    // HEAL, running since start, is stopped before anything shuts down.
    chain.step("Stopped ", "HEAL", [this] { return heal_->stop(); });
    chain.step("Shut down ", "PERS", [this] { return pers_->shutdown(); });
    chain.step("Shut down ", "HEAL", [this] { return heal_->shutdown(); });
    chain.step("Shut down ", "CORE", [this] { return core_->shutdown(); });
    chain.step("Shut down ", "CHEC", [this] { return chec_->shutdown(); });
    chain.step("Shut down ", "TRIG", [this] { return trig_->shutdown(); });
    chain.step("Shut down ", "ZUNO", [this] { return zuno_->shutdown(); });
    chain.step("Shut down ", "DINO", [this] { return dino_->shutdown(); });
    chain.step("Shut down ", "DIAG", [this] { return diag_->shutdown(); });
    // Modules are released whatever the chain's result, so a failed shutdown leaves no modules
    // while the status stays as it was.
    releaseModules();
    if (chain.result()) {
        setStatus(tq::ModuleStatus::SHUTDOWN);
    }
    logTotal("Time needed to shut down: ", total.elapsed());
    return chain.result();
}

void MainModuleImpl::releaseModules() {
    pers_.reset();
    heal_.reset();
    core_.reset();
    chec_.reset();
    trig_.reset();
    zuno_.reset();
    dino_.reset();
    diag_.reset();
}

void MainModuleImpl::run() {
    // Each message is processed in turn; an exception is logged and the loop takes the next
    // message.
    while (!isStopRequested()) {
        try {
            setCurrentMessage(queue().blockingDequeue());
            TQ_LOG_DEBUG(*this) << "Process " << *currentMessage();
            if (!processMessage(*currentMessage())) {
                TQ_LOG_WARN(*this) << "Cannot process " << *currentMessage();
            }
            setCurrentMessage(nullptr);
        } catch (const std::exception& e) {
            TQ_LOG_ERROR(*this) << "Caught Exception in run: " << e.what();
        } catch (...) {
            TQ_LOG_ERROR(*this) << "Caught Exception in run";
        }
    }
}

bool MainModuleImpl::processMessage(tq::Message<MessageTypeMain>& message) {
    switch (message.getMessageType()) {
        case MessageTypeMain::SIGNAL_RECEIVED:
            switch (static_cast<SignalReceivedMessage&>(message).getSignal()) {
                case SIGINT:
                // Requests the end of run; runQEV then stops and shuts down.
                case SIGTERM: requestStop(); return true;
                case SIGUSR1:
                    // Stop then reinitialize leaves the application INITIALIZED, waiting for
                    // SIGUSR2. Reinitialize is tried even when stop failed, and in that case fails
                    // its own status check.
                    if (!stop()) {
                        TQ_LOG_ERROR(*this) << "Failed to stop application!";
                    }
                    if (!reinitialize()) {
                        TQ_LOG_ERROR(*this) << "Failed to reinitialize application!";
                    }
                    return true;
                case SIGUSR2:
                    if (!start()) {
                        TQ_LOG_ERROR(*this) << "Failed to start application!";
                    }
                    return true;
                // SIGBUS counts as handled, with no action.
                case SIGBUS: return true;
                // Any other signal returns false, which run logs as a message it cannot process.
                default: return false;
            }
        case MessageTypeMain::INTERNAL_RESTART_REQUEST: internalRestart(); return true;
        default: return false;
    }
}

void MainModuleImpl::internalRestart() {
    // Any failed step logs its text and requests the end of run.
    const auto fail = [this](const char* text) {
        TQ_LOG_ERROR(*this) << text;
        requestStop();
    };
    // Each check rereads the status, so a success falls through to the next step: from RUNNING,
    // stop gives STOPPED, reinitialize gives INITIALIZED and start gives RUNNING again. From
    // SHUTDOWN, no step applies and nothing happens.
    if (getStatus() == tq::ModuleStatus::CREATED && !initialize()) {
        return fail("Failed to initialize application!");
    }
    if (getStatus() == tq::ModuleStatus::RUNNING && !stop()) {
        return fail("Failed to stop application!");
    }
    if (getStatus() == tq::ModuleStatus::STOPPED && !reinitialize()) {
        return fail("Failed to reinitialize application!");
    }
    if (getStatus() == tq::ModuleStatus::INITIALIZED && !start()) {
        fail("Failed to start application!");
    }
}

// Cleans up after a failed start: stops the thread pool and every module still RUNNING, HEAL
// included, ignoring their results. Modules already released are skipped as null.
void MainModuleImpl::stopWhatRuns() {
    if (threadPool_) {
        threadPool_->stop();
    }
    for (tq::BasicModule* module : std::initializer_list<tq::BasicModule*>{
             core_.get(), chec_.get(), trig_.get(), zuno_.get(), dino_.get(), diag_.get(), heal_.get()}) {
        if (module != nullptr && module->getStatus() == tq::ModuleStatus::RUNNING) {
            module->stop();
        }
    }
}

bool MainModuleImpl::runQEV() {
    if (!initialize()) {
        return false;
    }
    // After a failed start there is no shutdown; the process ends with what stopWhatRuns left.
    if (!start()) {
        stopWhatRuns();
        return false;
    }
    run();
    // After run, the status is whatever the last signal or restart left. RUNNING is stopped first,
    // and INITIALIZED or STOPPED is then shut down.
    if (getStatus() == tq::ModuleStatus::RUNNING && !stop()) {
        return false;
    }
    if (getStatus() == tq::ModuleStatus::INITIALIZED || getStatus() == tq::ModuleStatus::STOPPED) {
        return shutdown();
    }
    // Reached only when the status is none of RUNNING, INITIALIZED and STOPPED, which counts as
    // success.
    return true;
}

}  // namespace qev::main

namespace qev {

std::shared_ptr<MainModuleInterface> createMainModule() {
    // make_shared creates the ownership that shared_from_this in getSignalInterface needs.
    return std::make_shared<main::MainModuleImpl>();
}

}  // namespace qev
