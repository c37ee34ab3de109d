/*
 * Names the Parameters subscription validator as the generic detail::SubscriptionValidator
 * instantiated on ParametersCache.
 */
#pragma once

#include "TriggerNotificationModule/provider/detail/SubscriptionValidator.h"

namespace kpx::services::ovq::triggernotification::provider {

class ParametersCache;
using IParametersSubscriptionValidator = detail::SubscriptionValidator<ParametersCache>;

}  // namespace kpx::services::ovq::triggernotification::provider
