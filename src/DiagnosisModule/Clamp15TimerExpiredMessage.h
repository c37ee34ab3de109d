#pragma once

#include "DiagnosisModule/MessageTypeDiagnosis.h"

namespace qev::diag {

/// The clamp-15 timer ran out (CLAMP15_TIMER_EXPIRED).
class Clamp15TimerExpiredMessage final : public tq::Message<MessageTypeDiagnosis> {
public:
    Clamp15TimerExpiredMessage() : Message(MessageTypeDiagnosis::CLAMP15_TIMER_EXPIRED) {}
};

}  // namespace qev::diag
