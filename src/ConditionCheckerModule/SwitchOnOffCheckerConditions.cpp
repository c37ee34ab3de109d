// The evaluator of the switch-on/off conditions: the rows of ConditionTable.cpp walked as
// data, the rows told in words as named functions, and the forwarders that give each
// condition its name.

#include "ConditionCheckerModule/ConditionTable.h"
#include "ConditionCheckerModule/SwitchOnOffChecker.h"

#include <type_traits>

namespace qev {
namespace {

using conditions::Atom;
using conditions::AtomKind;
using conditions::Node;
using conditions::NodeKind;
using Op = SwitchOnOffChecker::ComparisonOperator;

// The service of each resource, by resource value.
constexpr ConditionCheckerService SERVICE_OF_RESOURCE[] = {
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) ConditionCheckerService::SVC,
#include <kpx/services/VehicleServices.def>
};

template <typename T>
T referenceOf(const Atom& atom) {
    if constexpr (std::is_floating_point_v<T>) {
        return atom.real;
    } else {
        return static_cast<T>(atom.integer);
    }
}

Op operatorOf(const Atom& atom) { return static_cast<Op>(atom.op); }

}  // namespace

#define QEV_CONDITION_ID(id) \
    void SwitchOnOffChecker::checkNotification_##id() { checkNotification(conditionSlotOf(id)); }
#include "ConditionCheckerModule/ConditionIds.def"

void SwitchOnOffChecker::checkNotification(std::size_t slot) {
    const conditions::ConditionRow& row = conditions::CONDITION_ROWS[slot];
    bool value = false;
    switch (row.evaluator) {
        case conditions::Evaluator::EXPRESSION:
            value = evaluate(&conditions::CONDITION_NODES[row.firstNode], row.id);
            break;
        case conditions::Evaluator::IMMOBILIZER_LOCKED_WITH_LEARNED_KEY:
            value = isImmobilizerLockedWithLearnedKey();
            break;
        case conditions::Evaluator::DOORS_AND_LIDS_0xA800:
            value = areDoorsOrLidsOpen_0xA800();
            break;
    }
    if (row.parameterised) {
        switchWithParameters(row.id, value);
    } else if (value) {
        validateNotification(row.id);
    } else {
        invalidateNotification(row.id);
    }
}

// Left to right; AND stops at its first false operand, OR at its first true one, and the
// operands after that are stepped over unevaluated (binding atoms among them keep their key).
bool SwitchOnOffChecker::evaluate(const Node* node, unsigned int id) {
    switch (node->kind) {
        case NodeKind::ATOM:
            return evaluateAtom(conditions::CONDITION_ATOMS[node->atom], id);
        case NodeKind::NOT:
            return !evaluate(node + 1, id);
        case NodeKind::AND:
        case NodeKind::OR: {
            const bool stopAt = node->kind == NodeKind::OR;
            const Node* operand = node + 1;
            for (std::uint8_t i = 0; i < node->operands; ++i, operand += operand->size) {
                if (evaluate(operand, id) == stopAt) {
                    return stopAt;
                }
            }
            return !stopAt;
        }
    }
    return false;
}

bool SwitchOnOffChecker::evaluateAtom(const Atom& atom, unsigned int id) {
    switch (atom.kind) {
        case AtomKind::KEYED:
            return evaluateKeyed(atom);
        case AtomKind::ANY_ELEMENT: {
            const std::optional<std::uint32_t> found = evaluateAnyElement(atom);
            if (atom.binding == conditions::Binding::BOUND_ELEMENT_KEY_0xA6D6) {
                boundElementKey_0xA6D6_ = found;
            } else if (atom.binding == conditions::Binding::BOUND_ELEMENT_KEY_0xA800) {
                boundElementKey_0xA800_ = found;
            }
            return found.has_value();
        }
        case AtomKind::CLAMP15_ON_FOR:
            return isClamp15OnforLongerThan(std::chrono::milliseconds(atom.key));
        case AtomKind::CHANGED_WITHIN:
            return hasValueChangedInDuration(id, 0, std::chrono::milliseconds(atom.key));
        case AtomKind::SIGNAL_MISSING:
            return isSignalMissing(atom);
    }
    return false;
}

bool SwitchOnOffChecker::evaluateKeyed(const Atom& atom) const {
    switch (atom.accessor) {
#define QEV_KEYED_ACCESSOR(name, resource, keyMember, member, type) \
    case conditions::Accessor::name:                                \
        return name(atom.key, referenceOf<VEHICLE_TYPE_##type>(atom), operatorOf(atom));
#include "ConditionCheckerModule/FieldAccessors.def"
        default:
            return false;
    }
}

std::optional<std::uint32_t> SwitchOnOffChecker::evaluateAnyElement(const Atom& atom) const {
    switch (atom.accessor) {
#define QEV_ANY_ELEMENT_ACCESSOR(name, resource, keyMember, member, type) \
    case conditions::Accessor::name:                                      \
        return name(referenceOf<VEHICLE_TYPE_##type>(atom), operatorOf(atom));
#include "ConditionCheckerModule/FieldAccessors.def"
        default:
            return std::nullopt;
    }
}

bool SwitchOnOffChecker::isSignalMissing(const Atom& atom) const {
    switch (atom.accessor) {
#define QEV_KEYED_ACCESSOR(name, resource, keyMember, member, type)                                            \
    case conditions::Accessor::name: {                                                                         \
        constexpr auto R = ConditionCheckerServiceResource::resource;                                          \
        if (serviceUnavailable_[static_cast<std::size_t>(SERVICE_OF_RESOURCE[static_cast<std::size_t>(R)])]) { \
            return true;                                                                                       \
        }                                                                                                      \
        for (const auto& record : stored<R>()) {                                                               \
            if (record.keyMember == atom.key) {                                                                \
                return !record.member.has_value();                                                             \
            }                                                                                                  \
        }                                                                                                      \
        return resourceReceived_[static_cast<std::size_t>(R)] != 0;                                            \
    }
#include "ConditionCheckerModule/FieldAccessors.def"
        default:
            return false;
    }
}

// An element with an elementId that is locked in life state 2, and one (the same or another)
// with an elementId whose learning and learned key values are both present and equal.
bool SwitchOnOffChecker::isImmobilizerLockedWithLearnedKey() const {
    bool locked = false;
    bool learned = false;
    for (const Immobilizer_Info& info : stored<ConditionCheckerServiceResource::IMMOBILIZER_INFO>()) {
        if (!info.elementId) {
            continue;
        }
        locked = locked || (info.isLocked == true && info.stateOfLife == 2u);
        learned = learned ||
                  (info.learningKeyValue && info.learnedKeyValue && *info.learningKeyValue == *info.learnedKeyValue);
    }
    return locked && learned;
}

// Every door is looked at; the rear-lid atom always runs and binds its answer (key or
// absence), the front-lid atom runs only when no rear lid is open and binds only a key it
// finds. So the parameters of the lids come from the first element with the rear lid open,
// else from the first with the front-lid contact open.
bool SwitchOnOffChecker::areDoorsOrLidsOpen_0xA800() {
    bool doorOpen = false;
    for (std::uint32_t door = 1; door <= 4; ++door) {
        doorOpen = get_carBody_doors__type_isDoorOpened(door, true, Op::EQUAL) || doorOpen;
    }
    boundElementKey_0xA800_ = get_carBody_hatchesAndTraps__isRearLidOpened(true, Op::EQUAL);
    if (boundElementKey_0xA800_) {
        return true;
    }
    if (const auto frontLid = get_carBody_hatchesAndTraps__isFrontLidContactOpened(true, Op::EQUAL)) {
        boundElementKey_0xA800_ = frontLid;
        return true;
    }
    return doorOpen;
}

}  // namespace qev
