// The parameter table of qev::QevState.

#include "CoreModule/QevState.h"

#include <cstdio>

namespace qev {

using tq::log::LogLevel;

namespace {

// "0x<notification id in upper-case hex> Pos: <position>": two parameters of one name are
// the same slot of the same notification.
std::string slotName(const Parameter& data) {
    char text[48];
    std::snprintf(text, sizeof text, "0x%X Pos: %u", static_cast<unsigned>(data.notificationId),
                  static_cast<unsigned>(data.position));
    return text;
}

}  // namespace

std::shared_ptr<Parameter> QevState::addOrUpdateParameter(const Parameter& data) {
    for (const auto& entry : parameters_) {
        const auto& existing = entry.second;
        if (existing->notificationId == data.notificationId && existing->position == data.position) {
            TQ_LOG_VERBOSE(*this) << "Parameter with this name already exists. The existing parameter "
                                  << existing->name << " will be updated.";
            updateParameterByNewParameterData(existing, data);
            return existing;
        }
    }
    auto created = std::make_shared<Parameter>(data);
    created->name = slotName(data);
    const auto inserted = parameters_.emplace(created->id, created);
    if (!inserted.second) {
        // The new parameter is still handed out and reported, but the table keeps the other
        // slot's parameter under this id; removing this one's notification leaves it there.
        TQ_LOG_WARN(*this) << "Parameter with ID: " << created->id
                           << " is already in the map for another slot: " << *inserted.first->second
                           << ". The new parameter is not entered: " << *created;
    }
    TQ_LOG_VERBOSE(*this) << "Parameter created:" << *created;
    if (const auto receiver = observer()) {
        receiver->parameterCreated(created);
    }
    return created;
}

bool QevState::updateParameter(Parameter& data) {
    const auto found = parameters_.find(data.id);
    if (found == parameters_.end()) {
        TQ_LOG_WARN(*this) << "Parameter to update not found: " << data;
        return false;
    }
    const auto& stored = found->second;
    updateParameterByNewParameterData(stored, data);
    TQ_LOG_VERBOSE(*this) << "Parameter updated:" << *stored;
    if (const auto receiver = observer()) {
        receiver->parameterUpdated(stored);
    }
    return true;
}

bool QevState::updateParameterByNewParameterData(std::shared_ptr<Parameter> target, const Parameter& data) {
    // The whole set of values is replaced: a value the data lacks is gone afterwards.
    target->distanceValue = data.distanceValue;
    target->distanceUnit = data.distanceUnit;
    target->timeValue = data.timeValue;
    target->timeUnit = data.timeUnit;
    target->temperatureValue = data.temperatureValue;
    target->temperatureUnit = data.temperatureUnit;
    target->speedValue = data.speedValue;
    target->speedUnit = data.speedUnit;
    target->textValue = data.textValue;
    target->numberValue = data.numberValue;
    return true;
}

}  // namespace qev
