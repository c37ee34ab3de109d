/*
 * Builds every module by forwarding to its free create function, so each module call returns a new
 * object. The thread pool, timer manager, application state controller, health manager and SOME/IP
 * controller instead live in function-local statics and are returned through pointers that do not
 * own them. C++ builds each static once, on the first call, so later calls get the same object
 * whatever arguments they pass.
 */
#include "MainModule/ModuleFactory.h"

#include "ConditionCheckerModule/ConditionCheckerModuleInterface.h"
#include "CoreModule/CoreModuleInterface.h"
#include "DiagnosisModule/DiagnosisModuleInterface.h"
#include "MainModule/HealthManager.h"
#include "MainModule/MainModuleInterface.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationOutputModuleInterface.h"
#include "OutputModule/zuno/ZunoOutputModuleInterface.h"
#include "PersistencyModule/PersistencyModuleInterface.h"
#include "TriggerNotificationModule/TriggerNotificationModuleInterface.h"

#include <tq/ApplicationStateControllerBase.h>
#include <tq/ThreadPoolBase.h>
#include <tq/TimerManagerBase.h>
#include <tq/health/HealthModuleInterface.h>
#include <tq/network/SomeIpController.h>

namespace qev {
namespace {

// A process-wide object handed out without ownership: releasing every pointer never
// destroys it; it goes at process exit.
template <typename T>
std::shared_ptr<T> unowned(T& object) {
    // The deleter does nothing, so when the last copy of the pointer goes away the object stays
    // alive; holders can drop their pointers in any order.
    return std::shared_ptr<T>(&object, [](T*) {});
}

}  // namespace

// Each module creator forwards to the namespace-level function of the same name.
std::shared_ptr<MainModuleInterface> ModuleFactory::createMainModule() const {
    return qev::createMainModule();
}

std::shared_ptr<CoreModuleInterface> ModuleFactory::createCoreModule() const {
    return qev::createCoreModule();
}

std::shared_ptr<ConditionCheckerModuleInterface> ModuleFactory::createConditionCheckerModule() const {
    return qev::createConditionCheckerModule();
}

std::shared_ptr<TriggerNotificationModuleInterface> ModuleFactory::createTriggerNotificationModule() const {
    return qev::createTriggerNotificationModule();
}

std::shared_ptr<PersistencyModuleInterface> ModuleFactory::createPersistencyModule() const {
    return qev::createPersistencyModule();
}

std::shared_ptr<ZunoOutputModuleInterface> ModuleFactory::createZunoOutputModule() const {
    return qev::createZunoOutputModule();
}

std::shared_ptr<DiagnosticNotificationOutputModuleInterface>
ModuleFactory::createDiagnosticNotificationOutputModule() const {
    return qev::createDiagnosticNotificationOutputModule();
}

std::shared_ptr<DiagnosisModuleInterface> ModuleFactory::createDiagnosisModule() const {
    return qev::createDiagnosisModule();
}

std::shared_ptr<tq::health::HealthModuleInterface> ModuleFactory::createHealthModule() const {
    return tq::health::createHealthModule();
}

std::shared_ptr<tq::network::SomeIpController> ModuleFactory::createSomeIpController() const {
    // The explicit template argument makes T the base type, so the derived static binds directly
    // to T&.
    static tq::network::SomeIpControllerAraImpl controller;
    return unowned<tq::network::SomeIpController>(controller);
}

std::shared_ptr<tq::ApplicationStateControllerBase> ModuleFactory::createApplicationStateController() const {
    // The static keeps whatever the framework function returns, and unowned wraps only the object
    // it points to, so callers never share that ownership.
    static const auto controller = tq::createApplicationStateController();
    return unowned(*controller);
}

std::shared_ptr<tq::health::HealthManagerBase> ModuleFactory::createHealthManager() const {
    static HealthManager manager;
    return unowned<tq::health::HealthManagerBase>(manager);
}

std::shared_ptr<tq::TimerManagerBase> ModuleFactory::createTimerManager(std::shared_ptr<tq::ThreadPoolBase> pool) const {
    // Only the pool from the first call reaches the timer manager; a later call with another pool
    // still gets the first manager.
    static const auto manager = tq::createTimerManager(std::move(pool));
    return unowned(*manager);
}

std::shared_ptr<tq::ThreadPoolBase> ModuleFactory::createThreadPool(std::uint8_t workers) const {
    // Example: createThreadPool(4) followed by createThreadPool(8) returns the same pool both
    // times, with 4 workers.
    static const auto pool = tq::createThreadPool(workers);
    return unowned(*pool);
}

}  // namespace qev
