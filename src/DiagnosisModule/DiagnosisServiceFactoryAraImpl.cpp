/*
 * Builds each diagnostic service of the diagnosis module as a new platform-backed object on every
 * call. The routine and the three data identifiers all get the same instance string and the
 * event-driven method-call processing mode. The four monitors are all built from one monitor type
 * and told apart only by the monitor id taken from the class's constants.
 */
#include "DiagnosisModule/DiagnosisServiceFactoryAraImpl.h"

#include "DiagnosisModule/service/DiagnosticDataDistribution/DiagnosticDataDistributionServiceAraImpl.h"
#include "DiagnosisModule/service/DiagnosticMonitorServiceAraImpl.h"
#include "DiagnosisModule/service/MeasurementErrorServiceAraImpl.h"
#include "DiagnosisModule/service/MeasurementImplausibleServiceAraImpl.h"
#include "DiagnosisModule/service/MeasurementServiceNotAvailableServiceAraImpl.h"
#include "DiagnosisModule/service/RoutineWarnIdTriggerServiceAraImpl.h"

namespace qev::diag {

namespace {
// Shared by the routine and all three identifiers, so changing it moves all four at once.
constexpr const char* INSTANCE = "1";
constexpr auto PROCESSING = ara::diag::MethodCallProcessingMode::kEvent;
}  // namespace

std::shared_ptr<RoutineWarnIdTriggerService> DiagnosisServiceFactoryAraImpl::createRoutineWarnIdTriggerService() {
    // Each call makes a new object, so calling twice yields two independent services.
    return std::make_shared<RoutineWarnIdTriggerServiceAraImpl>(INSTANCE, PROCESSING);
}

std::shared_ptr<MeasurementErrorService> DiagnosisServiceFactoryAraImpl::createMeasurementErrorService() {
    return std::make_shared<MeasurementErrorServiceAraImpl>(INSTANCE, PROCESSING);
}

std::shared_ptr<MeasurementImplausibleService> DiagnosisServiceFactoryAraImpl::createMeasurementImplausibleService() {
    return std::make_shared<MeasurementImplausibleServiceAraImpl>(INSTANCE, PROCESSING);
}

std::shared_ptr<MeasurementServiceNotAvailableService>
DiagnosisServiceFactoryAraImpl::createMeasurementServiceNotAvailableService() {
    return std::make_shared<MeasurementServiceNotAvailableServiceAraImpl>(INSTANCE, PROCESSING);
}

std::shared_ptr<DiagnosticMonitorService>
DiagnosisServiceFactoryAraImpl::createDiagnosticMonitorRegistryNotAttainableService() {
    // Monitors take no instance and no processing mode, only their id; swapping two ids here would
    // report one fault under another monitor.
    return std::make_shared<DiagnosticMonitorServiceAraImpl>(MONITOR_REGISTRY_NOT_ATTAINABLE);
}

std::shared_ptr<DiagnosticMonitorService>
DiagnosisServiceFactoryAraImpl::createDiagnosticMonitorServiceNotAvailableService() {
    return std::make_shared<DiagnosticMonitorServiceAraImpl>(MONITOR_SERVICE_NOT_AVAILABLE);
}

std::shared_ptr<DiagnosticMonitorService> DiagnosisServiceFactoryAraImpl::createDiagnosticMonitorErrorService() {
    return std::make_shared<DiagnosticMonitorServiceAraImpl>(MONITOR_SERVICE_METHOD_ERROR);
}

std::shared_ptr<DiagnosticMonitorService> DiagnosisServiceFactoryAraImpl::createDiagnosticMonitorImplausibleService() {
    return std::make_shared<DiagnosticMonitorServiceAraImpl>(MONITOR_IMPLAUSIBLE_VALUES);
}

std::shared_ptr<DiagnosticDataDistributionService>
DiagnosisServiceFactoryAraImpl::createDiagnosticDataDistributionService() {
    // The distribution client takes no instance, mode or id.
    return std::make_shared<DiagnosticDataDistributionServiceAraImpl>();
}

}  // namespace qev::diag
