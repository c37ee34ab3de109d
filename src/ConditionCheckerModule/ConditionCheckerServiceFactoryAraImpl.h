#pragma once

#include "ConditionCheckerModule/ConditionCheckerServiceFactoryBase.h"

namespace qev {

/// The factory of the vehicle-service clients bound to the platform. No client exists yet.
class ConditionCheckerServiceFactoryAraImpl final : public ConditionCheckerServiceFactoryBase {};

}  // namespace qev
