#pragma once

#include "DiagnosisModule/ServiceTimeoutStatus.h"
#include "DiagnosisModule/service/MeasurementService.h"

namespace qev::diag {

/// Data identifier 0x1183: the services that are missing.
class MeasurementServiceNotAvailableService : public MeasurementService<ServiceTimeoutStatus, 0x1183> {};

}  // namespace qev::diag
