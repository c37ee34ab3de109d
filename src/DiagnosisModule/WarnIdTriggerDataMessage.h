/*
 * Carries one started warn-id trigger request through the diagnosis queue as a
 * WARN_ID_TRIGGER_ROUTINE message and prints its three id-action pairs.
 */
#pragma once

#include "DiagnosisModule/MessageTypeDiagnosis.h"
#include "DiagnosisModule/RoutineWarnIdTriggerData.h"

namespace qev::diag {

/// A started request of the warn-id trigger routine (WARN_ID_TRIGGER_ROUTINE).
class WarnIdTriggerDataMessage final : public tq::Message<MessageTypeDiagnosis> {
public:
    explicit WarnIdTriggerDataMessage(const RoutineWarnIdTriggerData& data)
        : Message(MessageTypeDiagnosis::WARN_ID_TRIGGER_ROUTINE), data_(data) {}

    const RoutineWarnIdTriggerData& getRoutineData() const noexcept { return data_; }

    /// "... routineData=(id1=41050 status1=1 id2=65535 status2=1 id3=41051 status3=0))".
    void print(tq::log::LogStream& stream) const override {
        printHead(stream);
        // Actions are widened to unsigned so the log shows 0 or 1 rather than a character; unused
        // ids print as 65535.
        stream << " routineData=(id1=" << data_.notificationId1 << " status1=" << unsigned{data_.action1}
               << " id2=" << data_.notificationId2 << " status2=" << unsigned{data_.action2}
               << " id3=" << data_.notificationId3 << " status3=" << unsigned{data_.action3} << "))";
    }

private:
    RoutineWarnIdTriggerData data_;
};

}  // namespace qev::diag
