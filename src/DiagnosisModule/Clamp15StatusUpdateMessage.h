/*
 * Carries an optional clamp-15 status from the caller's thread to the diagnosis module's queue,
 * where processMessage reads it back through getClamp15Status.
 */
#pragma once

#include "DiagnosisModule/MessageTypeDiagnosis.h"

#include <optional>

namespace qev::diag {

/// The clamp-15 status (CLAMP15_STATUS_UPDATE); absent when unknown.
class Clamp15StatusUpdateMessage final : public tq::Message<MessageTypeDiagnosis> {
public:
    explicit Clamp15StatusUpdateMessage(std::optional<bool> status)
        : Message(MessageTypeDiagnosis::CLAMP15_STATUS_UPDATE), status_(status) {}

    std::optional<bool> getClamp15Status() const noexcept { return status_; }

    /// "... clamp15Status=1)", "=0)" or "=?)".
    void print(tq::log::LogStream& stream) const override {
        printHead(stream);
        // An empty optional prints "?", so an unknown status stays distinguishable from off in the
        // log.
        stream << " clamp15Status=" << (!status_ ? "?" : (*status_ ? "1" : "0")) << ")";
    }

private:
    std::optional<bool> status_;
};

}  // namespace qev::diag
