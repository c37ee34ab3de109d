#pragma once

#include <cstddef>

namespace qev {

/// The range of notification ids that may have a switch-on/off condition.
inline constexpr unsigned int CONDITION_ID_FIRST = 0xA000;
inline constexpr unsigned int CONDITION_ID_LAST = 0xAA45;
/// One condition slot per notification id that has a condition (ConditionIds.def).
inline constexpr std::size_t CONDITION_SLOT_COUNT = 575;

/// The condition slot of a notification id, in constant time; CONDITION_SLOT_COUNT for an id
/// without a condition, inside the range or outside it.
std::size_t conditionSlotOf(unsigned int id);

}  // namespace qev
