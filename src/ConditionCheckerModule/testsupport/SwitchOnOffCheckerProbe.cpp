/*
 * Reaches into a switch-on/off checker's private state. The constructor points the checker at the
 * probe's own re-evaluation lists and addToList fills them. The static accessors read flags,
 * stored data, bindings and parameters, replace the clock or evaluate a single atom. Each list is
 * a view onto a vector the probe owns.
 */
#include "ConditionCheckerModule/testsupport/SwitchOnOffCheckerProbe.h"

namespace qev::testing {

SwitchOnOffCheckerProbe::SwitchOnOffCheckerProbe(SwitchOnOffChecker& checker) : checker_(checker) {
    // From here on the checker's list pointer refers to lists_, which stays empty until addToList
    // is called.
    checker_.reevaluationLists_ = &lists_;
}

void SwitchOnOffCheckerProbe::addToList(ConditionCheckerServiceResource resource,
                                        SwitchOnOffChecker::ListEntry entry) {
    const auto index = static_cast<std::size_t>(resource);
    // push_back may reallocate and leave the old view dangling, so the view for this resource is
    // rebuilt from data() and size() after every append.
    entries_[index].push_back(entry);
    lists_[index] = {entries_[index].data(), entries_[index].size()};
}

bool SwitchOnOffCheckerProbe::isSwitchedOn(const SwitchOnOffChecker& checker, unsigned int id) {
    const std::size_t slot = conditionSlotOf(id);
    // An id whose slot falls outside the slot table counts as off instead of being read out of
    // range.
    return slot < CONDITION_SLOT_COUNT && checker.notificationSwitchedOn_[slot] != 0;
}

bool SwitchOnOffCheckerProbe::isServiceUnavailable(const SwitchOnOffChecker& checker,
                                                   ConditionCheckerService service) {
    return checker.serviceUnavailable_.at(static_cast<std::size_t>(service)) != 0;
}

bool SwitchOnOffCheckerProbe::isResourceReceived(const SwitchOnOffChecker& checker,
                                                 ConditionCheckerServiceResource resource) {
    return checker.resourceReceived_.at(static_cast<std::size_t>(resource)) != 0;
}

std::vector<unsigned int> SwitchOnOffCheckerProbe::switchedOnIds(const SwitchOnOffChecker& checker) {
    std::vector<unsigned int> ids;
    // Checks each id of the condition range in turn, so the result comes out ascending.
    for (unsigned int id = CONDITION_ID_FIRST; id <= CONDITION_ID_LAST; ++id) {
        if (isSwitchedOn(checker, id)) {
            ids.push_back(id);
        }
    }
    return ids;
}

std::shared_ptr<NotificationActivatorBase> SwitchOnOffCheckerProbe::activator(const SwitchOnOffChecker& checker) {
    return checker.notificationActivator_.lock();
}

void SwitchOnOffCheckerProbe::setClock(SwitchOnOffChecker& checker,
                                       std::function<std::chrono::steady_clock::time_point()> now) {
    checker.timeSource_ = std::move(now);
}

bool SwitchOnOffCheckerProbe::evaluateAtom(SwitchOnOffChecker& checker, const conditions::Atom& atom,
                                           unsigned int id) {
    return checker.evaluateAtom(atom, id);
}

std::optional<std::uint32_t> SwitchOnOffCheckerProbe::boundElementKey0xA6D6(const SwitchOnOffChecker& checker) {
    return checker.boundElementKey_0xA6D6_;
}

std::optional<std::uint32_t> SwitchOnOffCheckerProbe::boundElementKey0xA800(const SwitchOnOffChecker& checker) {
    return checker.boundElementKey_0xA800_;
}

const std::vector<Parameter>& SwitchOnOffCheckerProbe::activeParameters(const SwitchOnOffChecker& checker) {
    return checker.activeParameters_;
}

}  // namespace qev::testing
