#include "MainModule/ModuleFactory.h"

#include "ConditionCheckerModule/ConditionCheckerModuleGenerated.h"
#include "CoreModule/CoreModuleImpl.h"
#include "DiagnosisModule/DiagnosisModuleImpl.h"
#include "MainModule/HealthManager.h"
#include "MainModule/MainModuleImpl.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationOutputModuleImpl.h"
#include "OutputModule/zuno/ZunoOutputModuleImpl.h"
#include "PersistencyModule/PersistencyModuleImpl.h"
#include "TriggerNotificationModule/TriggerNotificationModuleImpl.h"

#include <tq/ApplicationStateControllerAraImpl.h>
#include <tq/ThreadPoolImpl.h>
#include <tq/TimerManagerImpl.h>
#include <tq/health/HealthModuleImpl.h>
#include <tq/network/SomeIpController.h>

namespace qev {
namespace {

// A process-wide object handed out without ownership: releasing every pointer never
// destroys it; it goes at process exit.
template <typename T>
std::shared_ptr<T> unowned(T& object) {
    return std::shared_ptr<T>(&object, [](T*) {});
}

}  // namespace

std::shared_ptr<MainModuleInterface> ModuleFactory::createMainModule() const {
    return std::make_shared<main::MainModuleImpl>();
}

std::shared_ptr<CoreModuleInterface> ModuleFactory::createCoreModule() const {
    return std::make_shared<CoreModuleImpl>();
}

std::shared_ptr<ConditionCheckerModuleInterface> ModuleFactory::createConditionCheckerModule() const {
    return std::make_shared<ConditionCheckerModuleGenerated>();
}

std::shared_ptr<TriggerNotificationModuleInterface> ModuleFactory::createTriggerNotificationModule() const {
    return std::make_shared<TriggerNotificationModuleImpl>();
}

std::shared_ptr<PersistencyModuleInterface> ModuleFactory::createPersistencyModule() const {
    static PersistencyModuleImpl module;
    // While a pointer from an earlier call lives, the module's self-reference stays as it is;
    // otherwise this pointer becomes its new self-reference.
    return unowned(module);
}

std::shared_ptr<ZunoOutputModuleInterface> ModuleFactory::createZunoOutputModule() const {
    return std::make_shared<ZunoOutputModuleImpl>();
}

std::shared_ptr<DiagnosticNotificationOutputModuleInterface>
ModuleFactory::createDiagnosticNotificationOutputModule() const {
    return std::make_shared<dino::DiagnosticNotificationOutputModuleImpl>();
}

std::shared_ptr<DiagnosisModuleInterface> ModuleFactory::createDiagnosisModule() const {
    return std::make_shared<diag::DiagnosisModuleImpl>();
}

std::shared_ptr<tq::health::HealthModuleInterface> ModuleFactory::createHealthModule() const {
    return std::make_shared<tq::health::HealthModuleImpl>();
}

std::shared_ptr<tq::network::SomeIpController> ModuleFactory::createSomeIpController() const {
    static tq::network::SomeIpControllerAraImpl controller;
    return unowned<tq::network::SomeIpController>(controller);
}

std::shared_ptr<tq::ApplicationStateControllerBase> ModuleFactory::createApplicationStateController() const {
    static tq::ApplicationStateControllerAraImpl controller;
    return unowned<tq::ApplicationStateControllerBase>(controller);
}

std::shared_ptr<tq::health::HealthManagerBase> ModuleFactory::createHealthManager() const {
    static HealthManager manager;
    return unowned<tq::health::HealthManagerBase>(manager);
}

std::shared_ptr<tq::TimerManagerBase> ModuleFactory::createTimerManager(std::shared_ptr<tq::ThreadPoolBase> pool) const {
    static tq::TimerManagerImpl manager(std::move(pool));
    return unowned<tq::TimerManagerBase>(manager);
}

std::shared_ptr<tq::ThreadPoolBase> ModuleFactory::createThreadPool(std::uint8_t workers) const {
    static tq::ThreadPoolImpl pool(workers);
    return unowned<tq::ThreadPoolBase>(pool);
}

}  // namespace qev
