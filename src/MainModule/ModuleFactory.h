/*
 * Declares the factory that the program uses to get every module and framework service. Each
 * method is const and the class has no data members, so any instance gives the same results.
 */
#pragma once

#include "MainModule/ModuleFactoryBase.h"

namespace qev {

// The process-wide objects it hands out sit in function-local statics in the implementation. Two
// separate factory instances therefore return the same pool, timer manager, controllers and health
// manager.
class ModuleFactory final : public ModuleFactoryBase {
public:
    std::shared_ptr<MainModuleInterface> createMainModule() const override;
    std::shared_ptr<CoreModuleInterface> createCoreModule() const override;
    std::shared_ptr<ConditionCheckerModuleInterface> createConditionCheckerModule() const override;
    std::shared_ptr<TriggerNotificationModuleInterface> createTriggerNotificationModule() const override;
    std::shared_ptr<PersistencyModuleInterface> createPersistencyModule() const override;
    std::shared_ptr<ZunoOutputModuleInterface> createZunoOutputModule() const override;
    std::shared_ptr<DiagnosticNotificationOutputModuleInterface> createDiagnosticNotificationOutputModule()
        const override;
    std::shared_ptr<DiagnosisModuleInterface> createDiagnosisModule() const override;
    std::shared_ptr<tq::health::HealthModuleInterface> createHealthModule() const override;
    std::shared_ptr<tq::network::SomeIpController> createSomeIpController() const override;
    std::shared_ptr<tq::ApplicationStateControllerBase> createApplicationStateController() const override;
    std::shared_ptr<tq::health::HealthManagerBase> createHealthManager() const override;
    // The pool argument takes effect only on the first call in the process; later calls return the
    // manager built then.
    std::shared_ptr<tq::TimerManagerBase> createTimerManager(std::shared_ptr<tq::ThreadPoolBase> pool) const override;
    std::shared_ptr<tq::ThreadPoolBase> createThreadPool(std::uint8_t workers) const override;
};

}  // namespace qev
