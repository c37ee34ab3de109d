#pragma once

#include "DiagnosisModule/Clamp15State.h"
#include "DiagnosisModule/DiagnosisModuleInterface.h"
#include "DiagnosisModule/MessageTypeDiagnosis.h"
#include "DiagnosisModule/RoutineWarnIdTriggerData.h"
#include "DiagnosisModule/ServiceErrorStatus.h"
#include "DiagnosisModule/ServiceImplausibleStatus.h"
#include "DiagnosisModule/ServiceStatusInterface.h"
#include "DiagnosisModule/ServiceTimeoutStatus.h"

#include <tq/RunnableModule.h>
#include <tq/Service.h>
#include <tq/Timer.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace qev::diag {

class RoutineWarnIdTriggerService;
class MeasurementErrorService;
class MeasurementImplausibleService;
class MeasurementServiceNotAvailableService;
class DiagnosticMonitorService;
class DiagnosticDataDistributionService;

/// The diagnosis module (log context "DIAG"): keeps the sets of missing services and of service
/// methods in error or with implausible values, hands each changed set to its data identifier
/// and tells its monitor whether the fault is present (only once clamp 15 has counted as on for
/// 5000 ms), passes the coding of the software component to the identifiers and monitors, and
/// switches notifications in the core for the warn-id trigger routine.
///
/// Threads: the setters and life-cycle steps run on the main module's threads while the module
/// thread is not running. `ServiceStatusInterface`, `enqueueClamp15TimerExpiredMessage` and the
/// callbacks installed in the services (platform threads, timer workers) only queue a message;
/// the routine's callback answers the routine once the modules' queues have caught up (see
/// tq::MessageBacklog), at once or on the module thread that brings them there. The sets, the
/// clamp-15 state and every call into the services and the core run on the module thread and
/// take no lock of the module.
///
/// Lifetime: created by `make_shared`; callbacks hold a weak reference and do nothing once the
/// module is gone.
class DiagnosisModuleImpl final : public std::enable_shared_from_this<DiagnosisModuleImpl>,
                                  public tq::RunnableModule<DiagnosisModuleInterface, MessageTypeDiagnosis>,
                                  public ServiceStatusInterface {
public:
    /// How long clamp 15 must have counted as on before a monitor reports a fault.
    static constexpr std::chrono::milliseconds CLAMP15_GATE{5000};
    /// Service time-outs of the distribution client when no configuration answers.
    static constexpr unsigned int DEFAULT_INITIAL_TIMEOUT_MS = 5000;
    static constexpr unsigned int DEFAULT_GENERAL_TIMEOUT_MS = 2000;

    /// `now` is the clock of the clamp-15 state (the steady clock; tests give the clock of
    /// their timer manager).
    explicit DiagnosisModuleImpl(Clamp15State::Now now = &Clamp15State::Clock::now);
    ~DiagnosisModuleImpl() override;

    void setTimerManager(std::shared_ptr<tq::TimerManagerBase> timerManager) override;
    void setDiagnosisServiceFactory(std::shared_ptr<DiagnosisServiceFactoryBase> factory) override;
    void setConditionMessageInterface(std::weak_ptr<ConditionMessageInterface> core) override;
    void setServiceConfigurationInterface(std::weak_ptr<ServiceConfigurationInterface> configuration) override;
    /// Throws std::bad_weak_ptr when the module is not owned by a shared pointer.
    std::weak_ptr<ServiceStatusInterface> getServiceStatusInterface() override;

    tq::TransactionId setServiceTimeoutStatus(tq::TransactionId id, const tq::ServiceTimeoutEvent& event) override;
    tq::TransactionId setServiceImplausibleStatus(tq::TransactionId id,
                                                  const tq::ServiceImplausibleEvent& event) override;
    tq::TransactionId setServiceErrorStatus(tq::TransactionId id, const tq::ServiceErrorEvent& event) override;
    tq::TransactionId setClamp15Status(tq::TransactionId id, std::optional<bool>& state) override;

    tq::TransactionId enqueueClamp15TimerExpiredMessage(tq::TransactionId id);

protected:
    bool checkRequiredInterfaces() override;
    bool customInitialize() override;
    bool customReinitialize() override;
    bool customShutdown() override;
    bool customStart() override;
    bool customStop() override;
    bool processMessage(tq::Message<MessageTypeDiagnosis>& message) override;

private:
    /// The nine services in the order of their life cycle.
    std::vector<tq::Service*> servicesInOrder() const;
    void createServices(unsigned int initialTimeoutMs, unsigned int generalTimeoutMs, bool& initialized);
    void installClientCallbacks();
    void processRoutineData(const RoutineWarnIdTriggerData& data);
    void processClamp15Status(std::optional<bool> status);
    void processClamp15TimerExpired();
    /// A fault is reported only once clamp 15 has counted as on long enough.
    bool faultPresent(bool setNotEmpty) const;
    /// A changed set goes to its identifier, and its monitor is told whether the fault is present.
    template <class Set, class Identifier>
    void passOn(bool changed, const Set& set, Identifier& identifier, DiagnosticMonitorService& monitor) const;

    std::weak_ptr<ConditionMessageInterface> core_;
    std::weak_ptr<ServiceConfigurationInterface> configuration_;
    std::shared_ptr<tq::TimerManagerBase> timerManager_;
    std::shared_ptr<DiagnosisServiceFactoryBase> factory_;
    std::shared_ptr<RoutineWarnIdTriggerService> routine_;
    std::shared_ptr<MeasurementErrorService> errorIdentifier_;
    std::shared_ptr<MeasurementImplausibleService> implausibleIdentifier_;
    std::shared_ptr<MeasurementServiceNotAvailableService> missingIdentifier_;
    std::shared_ptr<DiagnosticMonitorService> registryMonitor_;
    std::shared_ptr<DiagnosticMonitorService> missingMonitor_;
    std::shared_ptr<DiagnosticMonitorService> errorMonitor_;
    std::shared_ptr<DiagnosticMonitorService> implausibleMonitor_;
    std::shared_ptr<DiagnosticDataDistributionService> distributionClient_;
    ServiceTimeoutStatus missingServices_;
    ServiceImplausibleStatus implausibleMethods_;
    ServiceErrorStatus errorMethods_;
    Clamp15State clamp15_;
    tq::Timer clamp15Timer_;
};

}  // namespace qev::diag
