#pragma once

#include "DiagnosisModule/service/OfferedService.h"
#include "DiagnosisModule/service/RoutineWarnIdTriggerService.h"

#include <kpx/services/diag/RoutineService_OrvantaWarnIDTrigger.h>

#include <string>

namespace qev::diag {

/// Routine 0x0318 on the platform. Its methods run on the platform's threads; `Start` only
/// calls the data callback, which queues the request, and answers once the callback gives its
/// answer: the diagnostic manager's tester waits for it, so a tester that starts the routine
/// faster than the engine works waits instead of queueing. The routine keeps nothing between
/// calls and never reports what became of a request.
class RoutineWarnIdTriggerServiceAraImpl final
    : public OfferedService<RoutineWarnIdTriggerService,
                            kpx::services::diag::r_0318::skeleton::RoutineService_OrvantaWarnIDTriggerSkeleton> {
public:
    /// The answer of RequestResults, whatever was started.
    static constexpr std::uint8_t ROUTINE_RESULT = 0x20;

    RoutineWarnIdTriggerServiceAraImpl(std::string instance, ara::diag::MethodCallProcessingMode mode);

    ara::core::Future<RequestResultsOutput> RequestResults(const ara::diag::MetaInfoType& meta) override;
    /// Answered once the data callback answers; fails when it refuses or none is set.
    ara::core::Future<void> Start(const ara::diag::MetaInfoType& meta, std::uint16_t id1, std::uint8_t action1,
                                  std::uint16_t id2, std::uint8_t action2, std::uint16_t id3,
                                  std::uint8_t action3) override;
    ara::core::Future<void> Stop(const ara::diag::MetaInfoType& meta) override;
    ara::core::Future<void> Cancel(const ara::diag::MetaInfoType& meta) override;

    static RoutineWarnIdTriggerData mapToInternal(const ara::diag::MetaInfoType& meta, std::uint16_t id1,
                                                  std::uint8_t action1, std::uint16_t id2, std::uint8_t action2,
                                                  std::uint16_t id3, std::uint8_t action3);
};

}  // namespace qev::diag
