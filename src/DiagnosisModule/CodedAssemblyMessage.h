/*
 * Carries the software component's coded flag, reported by the distribution client, to the
 * module's queue, where every identifier and monitor service receives it.
 */
#pragma once

#include "DiagnosisModule/MessageTypeDiagnosis.h"

namespace qev::diag {

/// The software component became coded or not coded (CODED_ASSEMBLY_CHANGED).
class CodedAssemblyMessage final : public tq::Message<MessageTypeDiagnosis> {
public:
    explicit CodedAssemblyMessage(bool swcCoded)
        : Message(MessageTypeDiagnosis::CODED_ASSEMBLY_CHANGED), swcCoded_(swcCoded) {}

    bool isSwcCoded() const noexcept { return swcCoded_; }

    /// "... swcCoded=1)".
    void print(tq::log::LogStream& stream) const override {
        printHead(stream);
        // The flag is printed as 1 or 0 rather than as text.
        stream << " swcCoded=" << (swcCoded_ ? 1 : 0) << ")";
    }

private:
    bool swcCoded_;
};

}  // namespace qev::diag
