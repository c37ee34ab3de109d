#pragma once

namespace qev::diag {

/// Makes the diagnostic services of the diagnosis module.
class DiagnosisServiceFactoryBase {
public:
    virtual ~DiagnosisServiceFactoryBase() = default;
};

/// No diagnostic service is offered yet.
class DiagnosisServiceFactoryAraImpl final : public DiagnosisServiceFactoryBase {};

}  // namespace qev::diag
