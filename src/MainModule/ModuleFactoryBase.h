#pragma once

#include <cstdint>
#include <memory>

namespace tq {
class ApplicationStateControllerBase;
class ThreadPoolBase;
class TimerManagerBase;
namespace health {
class HealthManagerBase;
class HealthModuleInterface;
}  // namespace health
namespace network {
class SomeIpController;
}
}  // namespace tq

namespace qev {

class ConditionCheckerModuleInterface;
class CoreModuleInterface;
class DiagnosisModuleInterface;
class DiagnosticNotificationOutputModuleInterface;
class MainModuleInterface;
class PersistencyModuleInterface;
class TriggerNotificationModuleInterface;
class ZunoOutputModuleInterface;

/// The one place where the concrete module and framework classes are chosen. Modules come
/// new from every call; the other objects are process-wide, built on the first call (whose
/// arguments fix them) and never destroyed through the returned pointers.
class ModuleFactoryBase {
public:
    virtual ~ModuleFactoryBase() = default;
    virtual std::shared_ptr<MainModuleInterface> createMainModule() const = 0;
    virtual std::shared_ptr<CoreModuleInterface> createCoreModule() const = 0;
    virtual std::shared_ptr<ConditionCheckerModuleInterface> createConditionCheckerModule() const = 0;
    virtual std::shared_ptr<TriggerNotificationModuleInterface> createTriggerNotificationModule() const = 0;
    virtual std::shared_ptr<PersistencyModuleInterface> createPersistencyModule() const = 0;
    virtual std::shared_ptr<ZunoOutputModuleInterface> createZunoOutputModule() const = 0;
    virtual std::shared_ptr<DiagnosticNotificationOutputModuleInterface> createDiagnosticNotificationOutputModule()
        const = 0;
    virtual std::shared_ptr<DiagnosisModuleInterface> createDiagnosisModule() const = 0;
    virtual std::shared_ptr<tq::health::HealthModuleInterface> createHealthModule() const = 0;
    virtual std::shared_ptr<tq::network::SomeIpController> createSomeIpController() const = 0;
    virtual std::shared_ptr<tq::ApplicationStateControllerBase> createApplicationStateController() const = 0;
    virtual std::shared_ptr<tq::health::HealthManagerBase> createHealthManager() const = 0;
    virtual std::shared_ptr<tq::TimerManagerBase> createTimerManager(std::shared_ptr<tq::ThreadPoolBase> pool) const = 0;
    virtual std::shared_ptr<tq::ThreadPoolBase> createThreadPool(std::uint8_t workers) const = 0;
};

}  // namespace qev
