// The parameters of the notifications that switch on with values from the vehicle data: built
// at switch-on with fresh uuids, re-checked by the entries of the re-evaluation lists while the
// notification is on, dropped at switch-off.

#include "ConditionCheckerModule/SwitchOnOffChecker.h"

#include <tq/Uuid.h>

#include <algorithm>
#include <string>
#include <type_traits>

namespace qev {
namespace {

// The first element that satisfies `has`; nullptr when none does.
template <typename Record, typename Predicate>
const Record* firstWhere(const std::vector<Record>& records, Predicate has) {
    // The returned pointer refers into records, so it is only valid while that vector stays
    // unchanged.
    const auto found = std::find_if(records.begin(), records.end(), has);
    return found == records.end() ? nullptr : &*found;
}

// An absent value stays absent. bool becomes 1 or 0, and other types are converted to float, so
// large integers round. For example, 16777217 becomes 16777216.0f.
template <typename T>
std::optional<float> asNumber(const std::optional<T>& value) {
    if (!value) {
        return std::nullopt;
    }
    if constexpr (std::is_same_v<T, bool>) {
        return *value ? 1.0f : 0.0f;
    } else {
        return static_cast<float>(*value);  // to the nearest single-precision value
    }
}

// An id not listed as parameterised has zero positions, so createParameters returns an empty
// vector for it.
std::uint32_t positionsOf(unsigned int id) {
    switch (id) {
#define QEV_PARAMETERISED_NOTIFICATION(notification, positions) \
    case notification:                                          \
        return positions;
#include "ConditionCheckerModule/ParameterisedNotifications.def"
        default:
            return 0;
    }
}

}  // namespace

#define QEV_PARAMETERISED_NOTIFICATION(id, positions) \
    std::vector<Parameter> SwitchOnOffChecker::createParameters_##id() { return createParameters(id); }
#define QEV_PARAMETER_CHECK(id, position) \
    void SwitchOnOffChecker::checkParameterChanged_##id##_##position() { checkParameterChanged(id, position); }
#include "ConditionCheckerModule/ParameterisedNotifications.def"

// Only transitions act: true while already on, or false while already off, does nothing.
// Parameters are therefore built once per switch-on, not at every evaluation. The on state is read
// here, not set.
void SwitchOnOffChecker::switchWithParameters(unsigned int id, bool value) {
    const std::size_t slot = conditionSlotOf(id);
    const bool on = slot < CONDITION_SLOT_COUNT && notificationSwitchedOn_[slot] != 0;
    if (value && !on) {
        // createParameters has already kept copies in activeParameters_ before the notification is
        // validated with them.
        std::vector<Parameter> parameters = createParameters(id);
        validateNotification(id, parameters);
    } else if (!value && on) {
        // Dropping every kept parameter of this id first means later re-checks for it find nothing
        // and return.
        activeParameters_.erase(std::remove_if(activeParameters_.begin(), activeParameters_.end(),
                                               [id](const Parameter& p) { return p.notificationId == id; }),
                                activeParameters_.end());
        invalidateNotification(id);
    }
}

// Positions run from 0 to positions-1; for example, 3 positions yield parameters 0, 1 and 2. Each
// one gets a new uuid, and the kept copy and the returned one share it.
std::vector<Parameter> SwitchOnOffChecker::createParameters(unsigned int id) {
    std::vector<Parameter> parameters;
    const std::uint32_t positions = positionsOf(id);
    parameters.reserve(positions);
    for (std::uint32_t position = 0; position < positions; ++position) {
        Parameter parameter = buildParameter(id, position);
        parameter.id = tq::UuidGenerator::generateUuid();
        activeParameters_.push_back(parameter);
        parameters.push_back(std::move(parameter));
    }
    return parameters;
}

// Fills only identity and values, never the uuid. A missing record or member leaves the value
// empty, and an unlisted id gets no value at all.
Parameter SwitchOnOffChecker::buildParameter(unsigned int id, std::uint32_t position) const {
    using R = ConditionCheckerServiceResource;
    Parameter parameter;
    parameter.notificationId = id;
    parameter.position = position;
    switch (id) {
        case 0xA013: {
            const auto* acc =
                firstWhere(stored<R::ACC_NOTIFICATIONS>(), [](const ACC_Notifications& r) { return r.type == 9u; });
            parameter.numberValue = acc ? asNumber(acc->value) : std::nullopt;
            break;
        }
        case 0xA0BD:
        case 0xA293: {
            const auto* range =
                firstWhere(stored<R::DRIVINGRANGE_RANGES>(), [](const DrivingRange_Ranges& r) { return r.type == 1u; });
            // Distance value and unit are set independently, so one can be present without the
            // other. The unit keeps only its low 8 bits: 0x1203 becomes 0x03.
            if (range && range->physicalValue) {
                parameter.distanceValue = *range->physicalValue;
            }
            if (range && range->unit) {
                parameter.distanceUnit = static_cast<Parameter::DistanceUnit>(*range->unit & 0xFFu);
            }
            break;
        }
        case 0xA0EE:
        case 0xA0EF: {
            const auto* status =
                firstWhere(stored<R::CRUISECONTROL_SYSTEMSTATUSFORHMI>(),
                           [](const CruiseControl_SystemStatusForHMI& r) { return r.elementId.has_value(); });
            parameter.numberValue = status ? asNumber(status->isaNextEventType) : std::nullopt;
            break;
        }
        // Depends on the key bound while the condition was last evaluated. Without a bound key no
        // module is looked up and the value stays empty. Position 0 reads popUpContent, and every
        // other position reads activeFunction.
        case 0xA6D6: {
            const std::optional<std::uint32_t> key = boundElementKey_0xA6D6_;
            const auto* module =
                key ? firstWhere(stored<R::EXTERIORLIGHT_LIGHTBUTTONMODULES>(),
                                 [&](const ExteriorLight_LightButtonModules& r) { return r.elementId == key; })
                    : nullptr;
            if (module) {
                parameter.numberValue = asNumber(position == 0 ? module->popUpContent : module->activeFunction);
            }
            break;
        }
        case 0xA800:
            // Positions 0–3 read the doors of types 1–4; position 2 reads type 3.
            if (position < 4) {
                const auto* door = firstWhere(stored<R::CARBODY_DOORS>(),
                                              [&](const CarBody_Doors& r) { return r.type == position + 1; });
                parameter.numberValue = door ? asNumber(door->isDoorOpened) : std::nullopt;
            } else {
                // With a bound key only that hatch element is used; without one, the first element
                // with any elementId is used. Position 4 reads the rear lid, and later positions
                // read the front-lid contact.
                const std::optional<std::uint32_t> key = boundElementKey_0xA800_;
                const auto* hatch =
                    firstWhere(stored<R::CARBODY_HATCHESANDTRAPS>(), [&](const CarBody_HatchesAndTraps& r) {
                        return r.elementId.has_value() && (!key || r.elementId == key);
                    });
                if (hatch) {
                    parameter.numberValue =
                        asNumber(position == 4 ? hatch->isRearLidOpened : hatch->isFrontLidContactOpened);
                }
            }
            break;
        default:
            break;
    }
    return parameter;
}

// Uuid, name, id and position of a fresh parameter equal the kept one's by construction, so
// only the values are compared; nothing is copied unless one changed.
void SwitchOnOffChecker::checkParameterChanged(unsigned int id, std::uint32_t position) {
    const auto kept = std::find_if(activeParameters_.begin(), activeParameters_.end(), [&](const Parameter& p) {
        return p.notificationId == id && p.position == position;
    });
    // No kept parameter means the notification is off or the position was never created.
    if (kept == activeParameters_.end()) {
        return;
    }
    Parameter fresh = buildParameter(id, position);
    std::string uuid;
    uuid.swap(kept->id);  // both without uuid for the comparison
    const bool unchanged = fresh == *kept;
    // The uuid is restored before either return, so the kept parameter keeps its identity whether
    // or not its values changed.
    kept->id.swap(uuid);
    if (unchanged) {
        return;
    }
    // The fresh parameter takes the kept uuid so the update names the same parameter the activator
    // already received.
    fresh.id = kept->id;
    *kept = fresh;
    updateParameter(fresh);
}

}  // namespace qev
