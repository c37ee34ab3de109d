#pragma once

#include "DiagnosisModule/ServiceImplausibleStatus.h"
#include "DiagnosisModule/service/MeasurementService.h"

namespace qev::diag {

/// Data identifier 0x1185: the service methods that delivered implausible values.
class MeasurementImplausibleService : public MeasurementService<ServiceImplausibleStatus, 0x1185> {};

}  // namespace qev::diag
