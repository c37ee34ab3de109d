#pragma once

#include "DiagnosisModule/service/MeasurementImplausibleService.h"
#include "DiagnosisModule/service/MeasurementServiceAraImpl.h"

namespace qev::diag {

/// Data identifier 0x1185 on the platform.
class MeasurementImplausibleServiceAraImpl final
    : public MeasurementServiceAraImpl<MeasurementImplausibleService, kpx::services::diag::d_1185::skeleton::DataIdentifier_QEVSomeipDataBusServiceImplausibleSkeleton> {
public:
    /// Throws what the platform throws for an instance it rejects.
    MeasurementImplausibleServiceAraImpl(std::string instance, ara::diag::MethodCallProcessingMode mode)
        : MeasurementServiceAraImpl(std::move(instance), mode, "ByteArray for implausible services too long. Sliced ByteArray!") {}
};

}  // namespace qev::diag
