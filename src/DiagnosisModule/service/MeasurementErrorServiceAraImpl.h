#pragma once

#include "DiagnosisModule/service/MeasurementErrorService.h"
#include "DiagnosisModule/service/MeasurementServiceAraImpl.h"

namespace qev::diag {

/// Data identifier 0x1184 on the platform.
class MeasurementErrorServiceAraImpl final
    : public MeasurementServiceAraImpl<MeasurementErrorService, kpx::services::diag::d_1184::skeleton::DataIdentifier_QEVSomeipDataBusServiceErrorValueReceivedSkeleton> {
public:
    /// Throws what the platform throws for an instance it rejects.
    MeasurementErrorServiceAraImpl(std::string instance, ara::diag::MethodCallProcessingMode mode)
        : MeasurementServiceAraImpl(std::move(instance), mode, "ByteArray for error services too long. Sliced ByteArray!") {}
};

}  // namespace qev::diag
