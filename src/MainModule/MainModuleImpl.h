#pragma once

#include "MainModule/ApplicationStatusInterface.h"
#include "MainModule/MainModuleInterface.h"
#include "MainModule/MessageTypeMain.h"
#include "MainModule/SignalInterface.h"

#include <tq/RunnableModule.h>

#include <functional>
#include <memory>
#include <string>

namespace tq {
class ApplicationStateControllerBase;
class ThreadPoolBase;
class TimerManagerBase;
namespace health {
class HealthManagerBase;
class HealthModuleInterface;
}  // namespace health
}  // namespace tq

namespace qev {

class ConditionCheckerModuleInterface;
class CoreModuleInterface;
class DiagnosisModuleInterface;
class DiagnosticNotificationOutputModuleInterface;
class PersistencyModuleInterface;
class TriggerNotificationModuleInterface;
class ZunoOutputModuleInterface;

namespace main {

/// Owns and drives all other modules. Its message loop runs on the thread that calls
/// `runQEV` (the process's main thread), which also runs every life-cycle step; only
/// `receivedSignal` and `requestInternalRestart` are called from other threads, and they
/// only queue a message.
class MainModuleImpl final : public tq::RunnableModule<MainModuleInterface, MessageTypeMain>,
                             public std::enable_shared_from_this<MainModuleImpl>,
                             public SignalInterface,
                             public ApplicationStatusInterface {
public:
    MainModuleImpl();
    ~MainModuleImpl() override;

    bool initialize() override;
    bool reinitialize() override;
    bool shutdown() override;
    bool start() override;
    bool stop() override;

    std::weak_ptr<SignalInterface> getSignalInterface() override;
    std::weak_ptr<ApplicationStatusInterface> getApplicationStatusInterface() override;
    bool runQEV() override;
    void setModuleFactory(std::shared_ptr<ModuleFactoryBase> factory) override;
    void setLoggerFactory(std::shared_ptr<tq::log::LoggerFactoryBase> factory) override;

    tq::TransactionId receivedSignal(tq::TransactionId id, tq::Signal signal) override;
    tq::TransactionId requestInternalRestart(tq::TransactionId id) override;

protected:
    bool checkRequiredInterfaces() override;
    void run() override;
    bool processMessage(tq::Message<MessageTypeMain>& message) override;

private:
    /// One chain of module steps: a step runs only while the chain holds, and every step
    /// writes its line, also when skipped.
    class Chain;

    void logTotal(const char* text, std::int64_t microseconds);
    void createAndWireModules();
    void internalRestart();
    /// After a start that failed part-way: stops what already runs, so that nothing keeps
    /// running while the process ends.
    void stopWhatRuns();
    void releaseModules();

    std::shared_ptr<ModuleFactoryBase> moduleFactory_;
    std::shared_ptr<tq::health::HealthManagerBase> healthManager_;
    std::shared_ptr<tq::log::LoggerFactoryBase> loggerFactory_;
    std::shared_ptr<PersistencyModuleInterface> pers_;
    std::shared_ptr<CoreModuleInterface> core_;
    std::shared_ptr<tq::health::HealthModuleInterface> heal_;
    std::shared_ptr<ConditionCheckerModuleInterface> chec_;
    std::shared_ptr<TriggerNotificationModuleInterface> trig_;
    std::shared_ptr<ZunoOutputModuleInterface> zuno_;
    std::shared_ptr<DiagnosticNotificationOutputModuleInterface> dino_;
    std::shared_ptr<DiagnosisModuleInterface> diag_;
    std::shared_ptr<tq::ApplicationStateControllerBase> applicationStateController_;
    std::shared_ptr<tq::ThreadPoolBase> threadPool_;
    std::shared_ptr<tq::TimerManagerBase> timerManager_;
};

}  // namespace main
}  // namespace qev
