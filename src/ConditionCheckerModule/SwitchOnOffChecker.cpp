#include "ConditionCheckerModule/SwitchOnOffChecker.h"

#include <type_traits>

namespace qev {

SwitchOnOffChecker::SwitchOnOffChecker() : reevaluationLists(&builtInReevaluationLists()) {}

SwitchOnOffChecker::~SwitchOnOffChecker() = default;

void SwitchOnOffChecker::setNotificationActivator(std::weak_ptr<NotificationActivatorBase> activator) {
    notificationActivator = std::move(activator);
}

void SwitchOnOffChecker::clearState() {
    serviceUnavailable.fill(0);
    resourceReceived.fill(0);
    changedAt.fill(std::nullopt);
    notificationSwitchedOn.fill(0);
    clamp15OnSince.reset();
}

bool SwitchOnOffChecker::initialize() {
    clearState();
    return true;
}

void SwitchOnOffChecker::reset() {
    clearState();
    activeParameters.clear();
    std::apply([](auto&... stored) { (stored.clear(), ...); }, storedData);
}

template <typename T>
void SwitchOnOffChecker::update(ConditionCheckerServiceResource resource, std::shared_ptr<std::vector<T>> data) {
    const auto index = static_cast<std::size_t>(resource);
    if (index < CONDITION_CHECKER_SERVICE_RESOURCE_COUNT) {
        resourceReceived[index] = 1;
        updateInternal(resource, data);
    }
    if constexpr (std::is_same_v<T, ClampControl_Clamps>) {
        checkClamp15StateChange();
    }
}

// The record type, not the resource value, picks the stored vector and the list.
template <typename T>
void SwitchOnOffChecker::updateInternal(ConditionCheckerServiceResource, const std::shared_ptr<std::vector<T>>& data) {
    constexpr ConditionCheckerServiceResource own = RecordResource<T>::value;
    if constexpr (own == ConditionCheckerServiceResource::CLAMPCONTROL_CLAMPS ||
                  own == ConditionCheckerServiceResource::POWERTRAIN_DISPLAYVALUES) {
        stampChange(data.get());
    }
    auto& stored = std::get<static_cast<std::size_t>(own)>(storedData);
    if (data) {
        stored.assign(data->begin(), data->end());
    } else {
        stored.clear();
    }
    runReevaluationList(own);
}

// One instance of `update` per record type.
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) \
    template void SwitchOnOffChecker::update<Svc##_##Field>(ConditionCheckerServiceResource,  \
                                                            std::shared_ptr<std::vector<Svc##_##Field>>);
#include <kpx/services/VehicleServices.def>

void SwitchOnOffChecker::runReevaluationList(ConditionCheckerServiceResource resource) {
    const ReevaluationList& list = (*reevaluationLists)[static_cast<std::size_t>(resource)];
    for (std::size_t i = 0; i < list.size; ++i) {
        list.entries[i](*this);
    }
}

void SwitchOnOffChecker::serviceTimeoutChanged(ConditionCheckerService service, tq::ServiceTimeout timeout) {
    const auto index = static_cast<std::size_t>(service);
    if (index >= CONDITION_CHECKER_SERVICE_COUNT) {
        if (LogEnabled(tq::log::LogLevel::ERROR)) {
            LogError() << "SwitchOnOffChecker Service for timeout is not known: " << service;
        }
        return;
    }
    const bool unavailable = timeout <= tq::ServiceTimeout::GENERAL_SERVICE_TIMEOUT;
    if ((serviceUnavailable[index] != 0) == unavailable) {
        return;
    }
    serviceUnavailable[index] = unavailable ? 1 : 0;
    const ServiceResourceRange resources = resourcesOf(service);
    for (std::size_t resource = resources.first; resource < resources.first + resources.count; ++resource) {
        if (unavailable) {
            // The content of a service that is gone is no content at all.
            visitResource(static_cast<ConditionCheckerServiceResource>(resource), [this](auto tag) {
                using Record = typename decltype(tag)::Record;
                updateInternal(tag.resource, std::make_shared<std::vector<Record>>());
            });
        } else {
            resourceReceived[resource] = 0;
        }
    }
    if (service == ConditionCheckerService::CLAMPCONTROL) {
        checkClamp15StateChange();
    }
}

void SwitchOnOffChecker::validateNotification(unsigned int id) {
    const std::size_t slot = conditionSlotOf(id);
    if (slot >= CONDITION_SLOT_COUNT || notificationSwitchedOn[slot] != 0) {
        return;
    }
    notificationSwitchedOn[slot] = 1;
    if (auto activator = notificationActivator.lock()) {
        activator->validateNotification(id);
    }
}

void SwitchOnOffChecker::validateNotification(unsigned int id, std::vector<Parameter>& parameters) {
    const std::size_t slot = conditionSlotOf(id);
    if (slot >= CONDITION_SLOT_COUNT || notificationSwitchedOn[slot] != 0) {
        return;
    }
    notificationSwitchedOn[slot] = 1;
    if (auto activator = notificationActivator.lock()) {
        activator->validateNotification(id, parameters);
    }
}

void SwitchOnOffChecker::invalidateNotification(unsigned int id) {
    const std::size_t slot = conditionSlotOf(id);
    if (slot >= CONDITION_SLOT_COUNT || notificationSwitchedOn[slot] == 0) {
        return;
    }
    notificationSwitchedOn[slot] = 0;
    if (auto activator = notificationActivator.lock()) {
        activator->invalidateNotification(id);
    }
}

void SwitchOnOffChecker::updateParameter(Parameter& parameter) {
    if (auto activator = notificationActivator.lock()) {
        activator->updateParameter(parameter);
    }
}

// The time-dependent conditions (clamp 15 on for a while, a value changed within a window) are
// evaluated here; while no compiled-in condition depends on time, there is nothing to track.
void SwitchOnOffChecker::checkClamp15StateChange() {}
void SwitchOnOffChecker::checkClamp15OnTimeNotifications() {}
void SwitchOnOffChecker::changedValidTimeExpired(unsigned int) {}
void SwitchOnOffChecker::stampChange(const std::vector<ClampControl_Clamps>*) {}
void SwitchOnOffChecker::stampChange(const std::vector<Powertrain_DisplayValues>*) {}

}  // namespace qev
