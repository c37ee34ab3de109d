/*
 * Finds a notification id's condition slot by indexing a compile-time table spanning 0xA000 to
 * 0xAA45: each listed id maps to its row position in ConditionIds.def, and every other entry maps
 * to CONDITION_SLOT_COUNT. Static checks require exactly one id per slot, ascending and inside the
 * range.
 */
#include "ConditionCheckerModule/ConditionSlotTable.h"

#include <array>
#include <cstdint>
#include <iterator>

namespace qev {
namespace {

constexpr unsigned int CONDITION_IDS[] = {
#define QEV_CONDITION_ID(id) id,
#include "ConditionCheckerModule/ConditionIds.def"
};

constexpr bool idsAscendWithinTheRange() {
    for (std::size_t i = 0; i < std::size(CONDITION_IDS); ++i) {
        if (CONDITION_IDS[i] < CONDITION_ID_FIRST || CONDITION_IDS[i] > CONDITION_ID_LAST ||
            (i > 0 && CONDITION_IDS[i - 1] >= CONDITION_IDS[i])) {
            return false;
        }
    }
    return true;
}

static_assert(std::size(CONDITION_IDS) == CONDITION_SLOT_COUNT, "one slot per id with a condition");
static_assert(idsAscendWithinTheRange(), "condition ids ascend, without repeats, within 0xA000..0xAA45");

constexpr std::size_t TABLE_SIZE = CONDITION_ID_LAST - CONDITION_ID_FIRST + 1;

// Entry id - 0xA000: the id's slot (its row in ConditionIds.def), or 575 without a condition.
constexpr std::array<std::uint16_t, TABLE_SIZE> makeConditionSlotTable() {
    std::array<std::uint16_t, TABLE_SIZE> table{};
    for (auto& entry : table) {
        entry = static_cast<std::uint16_t>(CONDITION_SLOT_COUNT);
    }
    for (std::size_t slot = 0; slot < std::size(CONDITION_IDS); ++slot) {
        // Because the ids strictly ascend, no entry is written twice, so each listed id keeps its
        // own row index.
        table[CONDITION_IDS[slot] - CONDITION_ID_FIRST] = static_cast<std::uint16_t>(slot);
    }
    return table;
}

constexpr auto conditionSlotTable = makeConditionSlotTable();

static_assert(TABLE_SIZE == 2630);

}  // namespace

std::size_t conditionSlotOf(unsigned int id) {
    // For example, id 0xA005 gives offset 5 and its slot is read from the table; 0xAA46 gives 2630
    // and is rejected.
    const unsigned int offset = id - CONDITION_ID_FIRST;  // ids below the range wrap above it
    if (offset >= TABLE_SIZE) {
        return CONDITION_SLOT_COUNT;
    }
    return conditionSlotTable[offset];
}

}  // namespace qev
