#pragma once

#include "DiagnosisModule/service/MeasurementServiceNotAvailableService.h"
#include "DiagnosisModule/service/MeasurementServiceAraImpl.h"

namespace qev::diag {

/// Data identifier 0x1183 on the platform.
class MeasurementServiceNotAvailableServiceAraImpl final
    : public MeasurementServiceAraImpl<MeasurementServiceNotAvailableService, kpx::services::diag::d_1183::skeleton::DataIdentifier_QEVSomeipDataBusServiceNotAvailableSkeleton> {
public:
    /// Throws what the platform throws for an instance it rejects.
    MeasurementServiceNotAvailableServiceAraImpl(std::string instance, ara::diag::MethodCallProcessingMode mode)
        : MeasurementServiceAraImpl(std::move(instance), mode, "ByteArray for missing services too long. Sliced ByteArray!") {}
};

}  // namespace qev::diag
