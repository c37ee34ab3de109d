// The field accessors of the switch-on/off checker: one shared routine per form, instantiated
// for each row of FieldAccessors.def.

#include "ConditionCheckerModule/SwitchOnOffChecker.h"

#include <type_traits>

namespace qev {
namespace {

using Op = SwitchOnOffChecker::ComparisonOperator;

// The stored member is the left operand. Integers compare as their own type, bool with false
// below true, floats without tolerance (a NaN on either side is unequal to everything and
// neither below nor above it).
template <typename T>
bool compare(const T& stored, const T& reference, Op op) {
    switch (op) {
        case Op::EQUAL:
            return stored == reference;
        case Op::NOT_EQUAL:
            return stored != reference;
        case Op::LESS_THAN:
            return stored < reference;
        case Op::GREATER_THAN:
            return stored > reference;
    }
    // Reached only when op holds a value outside the four enumerators, and such an op counts as
    // not satisfied.
    return false;
}

// The first element whose key member is present and equal to the key; nullptr when none is.
template <typename Record, typename Key>
const Record* firstWithKey(const std::vector<Record>& records, Key Record::*keyMember, std::uint32_t key) {
    // A linear scan that stops at the first match, so later records with the same key are never
    // looked at. Records without a key are skipped whatever their other members hold.
    for (const Record& record : records) {
        if ((record.*keyMember).has_value() && *(record.*keyMember) == key) {
            return &record;
        }
    }
    return nullptr;
}

// False when no record carries the key or its member is absent, for every operator. An absent
// member with NOT_EQUAL therefore gives false, not true. Only the first record with the key is
// judged; a later duplicate that would satisfy the comparison does not count.
template <typename Record, typename Key, typename Member, typename T>
bool keyed(const std::vector<Record>& records, Key Record::*keyMember, Member Record::*member, std::uint32_t key,
           const T& reference, Op op) {
    const Record* chosen = firstWithKey(records, keyMember, key);
    return chosen != nullptr && (chosen->*member).has_value() && compare(*(chosen->*member), reference, op);
}

// Unlike keyed, every record is tried, not only the first with a given key. For example, records
// {key 1, value 5} and {key 2, value 9}, with reference 7 and GREATER_THAN, skip the first and
// return 2. A record whose key is absent never matches, even if its value would.
template <typename Record, typename Key, typename Member, typename T>
std::optional<std::uint32_t> anyElement(const std::vector<Record>& records, Key Record::*keyMember,
                                        Member Record::*member, const T& reference, Op op) {
    for (const Record& record : records) {
        if ((record.*keyMember).has_value() && (record.*member).has_value() &&
            compare(*(record.*member), reference, op)) {
            return *(record.*keyMember);
        }
    }
    return std::nullopt;
}

// Compares the first record with the key in each vector. A record that appears, disappears or
// loses its member is not a change. For example, a stored 3 and a received absent value give
// false; only two present, unequal values (3 and 4) give true.
template <typename Record, typename Key, typename Member>
bool changed(const std::vector<Record>& stored, const std::vector<Record>& received, Key Record::*keyMember,
             Member Record::*member, std::uint32_t key) {
    const Record* before = firstWithKey(stored, keyMember, key);
    const Record* after = firstWithKey(received, keyMember, key);
    return before != nullptr && after != nullptr && (before->*member).has_value() && (after->*member).has_value() &&
           *(before->*member) != *(after->*member);
}

}  // namespace

// Each row names a member of its resource's records with the member's value type, and a key
// member of type U32.
#define QEV_ACCESSOR_MEMBERS_ARE(resource, keyMember, member, type)                                               \
    static_assert(std::is_same_v<decltype(ResourceRecordT<ConditionCheckerServiceResource::resource>::keyMember), \
                                 std::optional<std::uint32_t>>,                                                   \
                  #resource "." #keyMember " is the key member");                                                 \
    static_assert(std::is_same_v<decltype(ResourceRecordT<ConditionCheckerServiceResource::resource>::member),    \
                                 std::optional<VEHICLE_TYPE_##type>>,                                             \
                  #resource "." #member " is " #type);
// This first pass over the rows emits only compile-time checks. A row whose key member is not
// optional<uint32_t>, or whose member type differs from its type column, stops the build before
// any accessor below is generated.
#define QEV_KEYED_ACCESSOR(name, resource, keyMember, member, type) \
    QEV_ACCESSOR_MEMBERS_ARE(resource, keyMember, member, type)
#define QEV_ANY_ELEMENT_ACCESSOR(name, resource, keyMember, member, type) \
    QEV_ACCESSOR_MEMBERS_ARE(resource, keyMember, member, type)
#define QEV_CHANGED_TEST(name, resource, keyMember, member, type) \
    QEV_ACCESSOR_MEMBERS_ARE(resource, keyMember, member, type)
#include "ConditionCheckerModule/FieldAccessors.def"
#undef QEV_ACCESSOR_MEMBERS_ARE

// Reads the checker's currently stored vector of the row's resource. The key and reference go to
// keyed unchanged.
#define QEV_KEYED_ACCESSOR(name, resource, keyMember, member, type)                                                 \
    bool SwitchOnOffChecker::name(std::uint32_t key, VEHICLE_TYPE_##type reference, ComparisonOperator op) const {  \
        using Record = ResourceRecordT<ConditionCheckerServiceResource::resource>;                                  \
        return keyed(stored<ConditionCheckerServiceResource::resource>(), &Record::keyMember, &Record::member, key, \
                     reference, op);                                                                                \
    }
// Returns the key of the matching element rather than a bool, so callers can remember which
// element satisfied the condition.
#define QEV_ANY_ELEMENT_ACCESSOR(name, resource, keyMember, member, type)                                           \
    std::optional<std::uint32_t> SwitchOnOffChecker::name(VEHICLE_TYPE_##type reference, ComparisonOperator op)     \
        const {                                                                                                     \
        using Record = ResourceRecordT<ConditionCheckerServiceResource::resource>;                                  \
        return anyElement(stored<ConditionCheckerServiceResource::resource>(), &Record::keyMember, &Record::member, \
                          reference, op);                                                                           \
    }
// Takes both vectors from the caller instead of the stored one, so it can run before the received
// content replaces what is stored.
#define QEV_CHANGED_TEST(name, resource, keyMember, member, type)                                                 \
    bool SwitchOnOffChecker::name(                                                                                \
        std::uint32_t key, const std::vector<ResourceRecordT<ConditionCheckerServiceResource::resource>>& stored, \
        const std::vector<ResourceRecordT<ConditionCheckerServiceResource::resource>>& received) {                \
        using Record = ResourceRecordT<ConditionCheckerServiceResource::resource>;                                \
        return changed(stored, received, &Record::keyMember, &Record::member, key);                               \
    }
#include "ConditionCheckerModule/FieldAccessors.def"

}  // namespace qev
