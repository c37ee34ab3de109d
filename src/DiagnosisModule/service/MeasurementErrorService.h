#pragma once

#include "DiagnosisModule/ServiceErrorStatus.h"
#include "DiagnosisModule/service/MeasurementService.h"

namespace qev::diag {

/// Data identifier 0x1184: the service methods that reported an error.
class MeasurementErrorService : public MeasurementService<ServiceErrorStatus, 0x1184> {};

}  // namespace qev::diag
