/*
 * Declares the routine's interface, whose service name the skeleton hands to SkeletonBase so that
 * the instance is offered under that name, and the abstract skeleton that a derived class
 * completes by implementing four pure virtual methods. The diagnostic manager calls those methods
 * while the instance is offered.
 */
#pragma once

// Stand-in of the generated skeleton of diagnostic routine 0x0318.

#include <ara/core/future.h>
#include <ara/diag/internal/SkeletonBase.h>
#include <ara/diag/types.h>

#include <cstdint>
#include <string>
#include <utility>

namespace kpx::services::diag::r_0318 {

struct RoutineService_OrvantaWarnIDTrigger {
    static constexpr const char* kServiceName = "RoutineService_OrvantaWarnIDTrigger";
    struct RequestResults {
        struct Output {
            // An answer whose status is never set reports 0.
            std::uint8_t routineStatus = 0;
        };
    };
};

namespace skeleton {

/// What the diagnostic manager calls on the routine while it is offered.
class RoutineService_OrvantaWarnIDTriggerSkeleton : public ara::diag::internal::SkeletonBase {
public:
    using RequestResultsOutput = RoutineService_OrvantaWarnIDTrigger::RequestResults::Output;

    // The instance string goes to SkeletonBase unchanged, so an empty one throws
    // std::invalid_argument there.
    RoutineService_OrvantaWarnIDTriggerSkeleton(std::string instance, ara::diag::MethodCallProcessingMode mode)
        : SkeletonBase(RoutineService_OrvantaWarnIDTrigger::kServiceName, std::move(instance), mode) {}

    virtual ara::core::Future<void> Cancel(const ara::diag::MetaInfoType& meta) = 0;
    virtual ara::core::Future<RequestResultsOutput> RequestResults(const ara::diag::MetaInfoType& meta) = 0;
    // Takes three id/action pairs in one call, each id 16 bits wide and each action 8 bits wide.
    virtual ara::core::Future<void> Start(const ara::diag::MetaInfoType& meta, std::uint16_t id1, std::uint8_t action1,
                                          std::uint16_t id2, std::uint8_t action2, std::uint16_t id3,
                                          std::uint8_t action3) = 0;
    virtual ara::core::Future<void> Stop(const ara::diag::MetaInfoType& meta) = 0;
};

}  // namespace skeleton
}  // namespace kpx::services::diag::r_0318
