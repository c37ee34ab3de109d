#include "ConditionCheckerModule/testsupport/SwitchOnOffCheckerProbe.h"

namespace qev::testing {

SwitchOnOffCheckerProbe::SwitchOnOffCheckerProbe(SwitchOnOffChecker& checker) : checker_(checker) {
    checker_.reevaluationLists = &lists_;
}

void SwitchOnOffCheckerProbe::addToList(ConditionCheckerServiceResource resource,
                                        SwitchOnOffChecker::ListEntry entry) {
    const auto index = static_cast<std::size_t>(resource);
    entries_[index].push_back(entry);
    lists_[index] = {entries_[index].data(), entries_[index].size()};
}

bool SwitchOnOffCheckerProbe::isSwitchedOn(const SwitchOnOffChecker& checker, unsigned int id) {
    const std::size_t slot = conditionSlotOf(id);
    return slot < CONDITION_SLOT_COUNT && checker.notificationSwitchedOn[slot] != 0;
}

bool SwitchOnOffCheckerProbe::isServiceUnavailable(const SwitchOnOffChecker& checker,
                                                   ConditionCheckerService service) {
    return checker.serviceUnavailable.at(static_cast<std::size_t>(service)) != 0;
}

bool SwitchOnOffCheckerProbe::isResourceReceived(const SwitchOnOffChecker& checker,
                                                 ConditionCheckerServiceResource resource) {
    return checker.resourceReceived.at(static_cast<std::size_t>(resource)) != 0;
}

std::shared_ptr<NotificationActivatorBase> SwitchOnOffCheckerProbe::activator(const SwitchOnOffChecker& checker) {
    return checker.notificationActivator.lock();
}

}  // namespace qev::testing
