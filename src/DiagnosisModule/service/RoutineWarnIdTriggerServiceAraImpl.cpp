/*
 * Carries routine 0x0318's platform calls into the routine service. Start maps the three id/action
 * pairs into one RoutineWarnIdTriggerData and passes it to updateRoutineData with an answer
 * callback; its future resolves only when that callback is called. RequestResults always answers
 * ROUTINE_RESULT, and Stop and Cancel answer success at once, so none of them touches the
 * routine's data.
 */
#include "DiagnosisModule/service/RoutineWarnIdTriggerServiceAraImpl.h"

#include <ara/core/promise.h>

#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

namespace qev::diag {

RoutineWarnIdTriggerServiceAraImpl::RoutineWarnIdTriggerServiceAraImpl(std::string instance,
                                                                       ara::diag::MethodCallProcessingMode mode)
    : OfferedService(std::move(instance), mode) {}

ara::core::Future<RoutineWarnIdTriggerServiceAraImpl::RequestResultsOutput>
RoutineWarnIdTriggerServiceAraImpl::RequestResults(const ara::diag::MetaInfoType&) {
    RequestResultsOutput output;
    output.routineStatus = ROUTINE_RESULT;
    return ready(output);
}

ara::core::Future<void> RoutineWarnIdTriggerServiceAraImpl::Start(const ara::diag::MetaInfoType& meta,
                                                                  std::uint16_t id1, std::uint8_t action1,
                                                                  std::uint16_t id2, std::uint8_t action2,
                                                                  std::uint16_t id3, std::uint8_t action3) {
    // Shared: the answer may come after Start has returned, on another thread.
    auto promise = std::make_shared<ara::core::Promise<void>>();
    auto future = promise->get_future();
    // With no data callback set, updateRoutineData answers false at once, so the future already
    // holds the exception when Start returns; with one set, the future stays pending until the
    // owner answers.
    updateRoutineData(mapToInternal(meta, id1, action1, id2, action2, id3, action3), [promise](bool accepted) {
        if (accepted) {
            promise->set_value();
        } else {
            promise->set_exception(std::make_exception_ptr(std::runtime_error("the request was not taken")));
        }
    });
    return future;
}

ara::core::Future<void> RoutineWarnIdTriggerServiceAraImpl::Stop(const ara::diag::MetaInfoType&) {
    return succeeded();
}

ara::core::Future<void> RoutineWarnIdTriggerServiceAraImpl::Cancel(const ara::diag::MetaInfoType&) {
    return succeeded();
}

RoutineWarnIdTriggerData RoutineWarnIdTriggerServiceAraImpl::mapToInternal(const ara::diag::MetaInfoType&,
                                                                           std::uint16_t id1, std::uint8_t action1,
                                                                           std::uint16_t id2, std::uint8_t action2,
                                                                           std::uint16_t id3, std::uint8_t action3) {
    // The meta info is ignored. The ids come first and the actions after them, each in pair order:
    // Start(0xA05A, 1, 0xFFFF, 0, 0xFFFF, 0) gives {0xA05A, 0xFFFF, 0xFFFF, 1, 0, 0}.
    return RoutineWarnIdTriggerData{id1, id2, id3, action1, action2, action3};
}

}  // namespace qev::diag
