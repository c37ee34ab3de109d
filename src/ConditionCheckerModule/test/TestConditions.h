#pragma once

// Conditions of the tests' own, on ACC_NOTIFICATIONS: in place of the built-in lists, they let a
// test decide exactly which edges occur.

#include "ConditionCheckerModule/SwitchOnOffChecker.h"
#include "ConditionCheckerModule/testsupport/SwitchOnOffCheckerProbe.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qev::testing {

/// `value` of the first stored ACC element of type `type`.
inline std::optional<std::uint32_t> accValue(const SwitchOnOffChecker& checker, std::uint32_t type) {
    for (const auto& record :
         SwitchOnOffCheckerProbe::storedData<ConditionCheckerServiceResource::ACC_NOTIFICATIONS>(checker)) {
        if (record.type == type) {
            return record.value;
        }
    }
    return std::nullopt;
}

/// Notification Id is on while the first ACC element of type Type has value 1.
template <unsigned int Id, std::uint32_t Type>
void accCondition(SwitchOnOffChecker& checker) {
    if (accValue(checker, Type) == 1u) {
        checker.validateNotification(Id);
    } else {
        checker.invalidateNotification(Id);
    }
}

/// ACC content: one element per (type, value) pair.
inline std::shared_ptr<std::vector<ACC_Notifications>> acc(std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs) {
    auto records = std::make_shared<std::vector<ACC_Notifications>>();
    for (const auto& [type, value] : pairs) {
        ACC_Notifications record;
        record.type = type;
        record.value = value;
        records->push_back(record);
    }
    return records;
}

}  // namespace qev::testing
