#include "DiagnosisModule/service/RoutineWarnIdTriggerServiceAraImpl.h"

#include <ara/core/promise.h>

#include <exception>
#include <stdexcept>
#include <utility>

namespace qev::diag {

using tq::log::LogLevel;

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
    ara::core::Promise<void> promise;
    auto future = promise.get_future();
    const tq::TransactionId queued = updateRoutineData(mapToInternal(meta, id1, action1, id2, action2, id3, action3));
    try {
        if (queued.isValid()) {
            promise.set_value();
        } else {
            promise.set_exception(std::make_exception_ptr(std::exception()));
        }
    } catch (const std::exception& error) {
        TQ_LOG_ERROR(*this) << "RoutineWarnIdTriggerService: Exception while setting value or exception on promise: "
                            << error.what();
    }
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
    return RoutineWarnIdTriggerData{id1, id2, id3, action1, action2, action3};
}

}  // namespace qev::diag
