#pragma once

namespace qev {

/// Hands out the vehicle-service clients of the condition checker.
class ConditionCheckerServiceFactoryBase {
public:
    virtual ~ConditionCheckerServiceFactoryBase() = default;
};

}  // namespace qev
