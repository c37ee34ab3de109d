/*
 * Abstract factory through which the diagnosis module obtains its nine diagnostic services, so
 * another factory can supply other objects without any change to the module.
 */
#pragma once

#include <memory>

namespace qev::diag {

// Forward declarations suffice because only shared pointers to these types appear here.
class RoutineWarnIdTriggerService;
class MeasurementErrorService;
class MeasurementImplausibleService;
class MeasurementServiceNotAvailableService;
class DiagnosticMonitorService;
class DiagnosticDataDistributionService;

/// Makes the diagnostic services of the diagnosis module; each call a new object.
class DiagnosisServiceFactoryBase {
public:
    virtual ~DiagnosisServiceFactoryBase() = default;
    virtual std::shared_ptr<RoutineWarnIdTriggerService> createRoutineWarnIdTriggerService() = 0;
    virtual std::shared_ptr<MeasurementErrorService> createMeasurementErrorService() = 0;
    virtual std::shared_ptr<MeasurementImplausibleService> createMeasurementImplausibleService() = 0;
    virtual std::shared_ptr<MeasurementServiceNotAvailableService> createMeasurementServiceNotAvailableService() = 0;
    // The four monitor makers share one return type; which fault a monitor stands for depends only
    // on which maker built it.
    virtual std::shared_ptr<DiagnosticMonitorService> createDiagnosticMonitorRegistryNotAttainableService() = 0;
    virtual std::shared_ptr<DiagnosticMonitorService> createDiagnosticMonitorServiceNotAvailableService() = 0;
    virtual std::shared_ptr<DiagnosticMonitorService> createDiagnosticMonitorErrorService() = 0;
    virtual std::shared_ptr<DiagnosticMonitorService> createDiagnosticMonitorImplausibleService() = 0;
    virtual std::shared_ptr<DiagnosticDataDistributionService> createDiagnosticDataDistributionService() = 0;
};

}  // namespace qev::diag
