#pragma once

#include "ConditionCheckerModule/SwitchOnOffChecker.h"

#include <array>
#include <memory>
#include <vector>

namespace qev::testing {

/// A look into a switch-on/off checker, and re-evaluation lists of a test's own making: the
/// conditions that exercise the checker's (and its module's) edges while the built-in lists
/// hold none.
///
/// Threads: build the lists before the checker runs on another thread; the accessors read
/// state that only the checker's thread may touch, so call them from within a list entry or
/// while no message is processed.
class SwitchOnOffCheckerProbe {
public:
    /// From now on the checker runs the probe's lists (empty at first) instead of its own; the
    /// probe must outlive the checker's use of them.
    explicit SwitchOnOffCheckerProbe(SwitchOnOffChecker& checker);
    SwitchOnOffCheckerProbe(const SwitchOnOffCheckerProbe&) = delete;
    SwitchOnOffCheckerProbe& operator=(const SwitchOnOffCheckerProbe&) = delete;

    /// Appends an entry to the list of `resource`.
    void addToList(ConditionCheckerServiceResource resource, SwitchOnOffChecker::ListEntry entry);

    /// The content the checker holds for resource R.
    template <ConditionCheckerServiceResource R>
    static const std::vector<ResourceRecordT<R>>& storedData(const SwitchOnOffChecker& checker) {
        return std::get<static_cast<std::size_t>(R)>(checker.storedData);
    }
    static bool isSwitchedOn(const SwitchOnOffChecker& checker, unsigned int id);
    static bool isServiceUnavailable(const SwitchOnOffChecker& checker, ConditionCheckerService service);
    static bool isResourceReceived(const SwitchOnOffChecker& checker, ConditionCheckerServiceResource resource);
    /// The activator, as the checker would reach it now; empty when gone.
    static std::shared_ptr<NotificationActivatorBase> activator(const SwitchOnOffChecker& checker);

private:
    SwitchOnOffChecker& checker_;
    std::array<std::vector<SwitchOnOffChecker::ListEntry>, CONDITION_CHECKER_SERVICE_RESOURCE_COUNT> entries_;
    SwitchOnOffChecker::ReevaluationLists lists_{};
};

}  // namespace qev::testing
