#pragma once

#include "TriggerNotificationModule/provider/Reference.h"
#include "TriggerNotificationModule/provider/UUID.h"

#include <ara/core/future.h>
#include <tq/TransactionId.h>
#include <tq/Uuid.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qev {

/// What the provider delegate asks of the trigger module, from the platform's method threads.
/// The checks answer at once (their futures are satisfied on return); the requests only queue
/// a message for the module thread and return its transaction id.
class OVQInput {
public:
    using ParameterReference = kpx::services::ovq::internal::datatypes::Reference<kpx::services::ovq::internal::datatypes::UUID>;

    virtual ~OVQInput() = default;
    virtual tq::TransactionId enqueCreateNotification(std::uint32_t notificationId) = 0;
    virtual tq::TransactionId enqueCreateNotification(std::uint32_t notificationId,
                                                      const std::vector<ParameterReference>& references) = 0;
    virtual tq::TransactionId enqueDeleteNotification(const std::string& source, std::uint32_t internalId) = 0;
    virtual tq::TransactionId enqueUpdateParameter(const ParameterReference& reference) = 0;
    /// The catalogue notification id of the client's trigger key, or 0xFFFFFFFF.
    virtual ara::core::Future<std::uint32_t> checkNotificationValidity(const std::string& source,
                                                                       std::uint32_t internalId) = 0;
    virtual ara::core::Future<bool> checkParametersValidity(const std::vector<ParameterReference>& references) = 0;
    virtual ara::core::Future<bool> checkParameterValidity(const ParameterReference& reference) = 0;
    virtual void startCheckParameterReferenceTimer(std::uint32_t durationMs, const std::vector<tq::Uuid>& parameterIds) = 0;
    virtual void startNotificationDeletionTimeoutTimer(std::uint32_t durationMs, tq::TransactionId requestTxnId,
                                                       std::uint32_t notificationId) = 0;
};

}  // namespace qev
