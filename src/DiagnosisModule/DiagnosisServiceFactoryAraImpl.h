/*
 * Declares the platform factory of the diagnostic services, together with the four monitor ids
 * that its source file passes, one to each monitor.
 */
#pragma once

#include "DiagnosisModule/DiagnosisServiceFactoryBase.h"

#include <cstdint>

namespace qev::diag {

/// The diagnostic services on the platform: the routine and the data identifiers for instance
/// "1", event-driven; each monitor under its monitor id.
class DiagnosisServiceFactoryAraImpl final : public DiagnosisServiceFactoryBase {
public:
    // Used by createDiagnosticMonitorRegistryNotAttainableService; the next three go, in order, to
    // the service-not-available, method-error and implausible-values monitors.
    static constexpr std::uint32_t MONITOR_REGISTRY_NOT_ATTAINABLE = 8499456;
    static constexpr std::uint32_t MONITOR_SERVICE_NOT_AVAILABLE = 8499712;
    static constexpr std::uint32_t MONITOR_SERVICE_METHOD_ERROR = 8499713;
    static constexpr std::uint32_t MONITOR_IMPLAUSIBLE_VALUES = 8499714;

    // Every override returns a freshly made object and none caches it, so the caller owns what it
    // gets and must keep it alive.
    std::shared_ptr<RoutineWarnIdTriggerService> createRoutineWarnIdTriggerService() override;
    std::shared_ptr<MeasurementErrorService> createMeasurementErrorService() override;
    std::shared_ptr<MeasurementImplausibleService> createMeasurementImplausibleService() override;
    std::shared_ptr<MeasurementServiceNotAvailableService> createMeasurementServiceNotAvailableService() override;
    std::shared_ptr<DiagnosticMonitorService> createDiagnosticMonitorRegistryNotAttainableService() override;
    std::shared_ptr<DiagnosticMonitorService> createDiagnosticMonitorServiceNotAvailableService() override;
    std::shared_ptr<DiagnosticMonitorService> createDiagnosticMonitorErrorService() override;
    std::shared_ptr<DiagnosticMonitorService> createDiagnosticMonitorImplausibleService() override;
    std::shared_ptr<DiagnosticDataDistributionService> createDiagnosticDataDistributionService() override;
};

}  // namespace qev::diag
