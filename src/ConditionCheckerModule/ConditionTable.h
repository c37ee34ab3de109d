#pragma once

// The switch-on/off conditions as data: what generator/generate_conditions.py transcribes into
// ConditionTable.cpp from the condition rows (generator/condition_rows.txt), and what the
// checker's evaluator walks. Only the checker's sources and its tests include this header; the
// rows themselves stay in ConditionTable.cpp.

#include "ConditionCheckerModule/ConditionCheckerServiceResource.h"
#include "ConditionCheckerModule/ConditionSlotTable.h"

#include <cstddef>
#include <cstdint>

namespace qev::conditions {

/// The keyed and any-element field accessors, one per row of FieldAccessors.def.
enum class Accessor : std::uint8_t {
#define QEV_KEYED_ACCESSOR(name, resource, keyMember, member, type) name,
#define QEV_ANY_ELEMENT_ACCESSOR(name, resource, keyMember, member, type) name,
#include "ConditionCheckerModule/FieldAccessors.def"
};

enum class AtomKind : std::uint8_t {
    /// `RES[key=k].member op v`: the keyed accessor.
    KEYED,
    /// `RES[*].member op v`: the any-element accessor; true when it finds an element.
    ANY_ELEMENT,
    /// `clamp15OnFor(ms)`: clamp 15 counts as on for at least `key` milliseconds.
    CLAMP15_ON_FOR,
    /// `changedWithin(ms)`: the value watched for the row's own id changed at most `key`
    /// milliseconds ago.
    CHANGED_WITHIN,
    /// The signal of a keyed member is missing: its service is unavailable, or the first element
    /// of `key` lacks the member, or the resource was received without such an element.
    /// `accessor` names the keyed accessor of the member.
    SIGNAL_MISSING,
};

/// Where a binding any-element atom leaves the key it found (or its absence) at every
/// evaluation.
enum class Binding : std::uint8_t { NONE, BOUND_ELEMENT_KEY_0xA6D6, BOUND_ELEMENT_KEY_0xA800 };

struct Atom {
    AtomKind kind;
    Accessor accessor;
    /// The comparison operator's value (0 `==`, 1 `!=`, 2 `<`, 3 `>`).
    std::uint8_t op;
    Binding binding;
    /// The key of a keyed atom; the milliseconds of a time atom.
    std::uint32_t key;
    /// The reference of an integer or bool member (converted to the member's type).
    std::int64_t integer;
    /// The reference of a float member.
    float real;
};

enum class NodeKind : std::uint8_t { ATOM, NOT, AND, OR };

/// One node of an expression, in prefix order: an operator node is followed by its operands,
/// each a whole subtree. `size` counts the nodes of the subtree (itself included), so that
/// evaluation can step over an operand that short-circuit leaves out.
struct Node {
    NodeKind kind;
    std::uint8_t operands;
    std::uint16_t size;
    std::uint16_t atom;
};

/// How a row is evaluated: its expression, or the named code of a row told in words.
enum class Evaluator : std::uint8_t {
    EXPRESSION,
    /// A locked immobilizer element in life state 2 and an element with a learned key.
    IMMOBILIZER_LOCKED_WITH_LEARNED_KEY,
    /// The doors and lids of 0xA800, in their own order (every door; the rear lid, binding; the
    /// front lid only when no rear lid is open).
    DOORS_AND_LIDS_0xA800,
};

struct ConditionRow {
    std::uint16_t id;
    Evaluator evaluator;
    /// Index into CONDITION_GROUPS.
    std::uint8_t group;
    /// The expression's first node in CONDITION_NODES.
    std::uint16_t firstNode;
    /// The resources the row reads: `readCount` entries of CONDITION_READS from `firstRead`.
    std::uint16_t firstRead;
    std::uint8_t readCount;
    /// Switches on with parameters.
    bool parameterised;
};

/// One entry of a re-evaluation list: the condition of `slot` (`position` < 0), or the re-check
/// of parameter `position` of notification `id`.
struct ListItem {
    std::uint16_t slot;
    std::uint16_t id;
    std::int8_t position;
};

/// A resource's list: `count` entries of CONDITION_LIST_ITEMS from `first`, and the numbers of
/// conditions and re-checks its table states.
struct ResourceList {
    std::uint16_t first;
    std::uint8_t count;
    std::uint8_t group;
    std::uint8_t statedConditions;
    std::uint8_t statedParameterChecks;
};

/// A table of rows, with the numbers of rows and lists it states.
struct RowGroup {
    const char* title;
    std::uint16_t statedRows;
    std::uint8_t statedLists;
};

extern const Atom CONDITION_ATOMS[];
extern const std::size_t CONDITION_ATOM_COUNT;
extern const Node CONDITION_NODES[];
extern const std::size_t CONDITION_NODE_COUNT;
extern const ConditionCheckerServiceResource CONDITION_READS[];
/// By condition slot.
extern const ConditionRow CONDITION_ROWS[CONDITION_SLOT_COUNT];
extern const ListItem CONDITION_LIST_ITEMS[];
/// By resource value.
extern const ResourceList CONDITION_LISTS[CONDITION_CHECKER_SERVICE_RESOURCE_COUNT];
extern const RowGroup CONDITION_GROUPS[];
extern const std::size_t CONDITION_GROUP_COUNT;

}  // namespace qev::conditions
