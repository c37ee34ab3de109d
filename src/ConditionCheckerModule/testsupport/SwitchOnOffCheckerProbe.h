#pragma once

#include "ConditionCheckerModule/SwitchOnOffChecker.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qev::testing {

/// A look into a switch-on/off checker, and re-evaluation lists of a test's own making: an
/// instance replaces the checker's lists by its own; the static operations only look (or set
/// the clock) and leave the built-in lists in place.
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
        return checker.storedData_.of<R>();
    }
    static bool isSwitchedOn(const SwitchOnOffChecker& checker, unsigned int id);
    /// Every id the checker holds switched on, ascending.
    static std::vector<unsigned int> switchedOnIds(const SwitchOnOffChecker& checker);
    static bool isServiceUnavailable(const SwitchOnOffChecker& checker, ConditionCheckerService service);
    static bool isResourceReceived(const SwitchOnOffChecker& checker, ConditionCheckerServiceResource resource);
    /// The activator, as the checker would reach it now; empty when gone.
    static std::shared_ptr<NotificationActivatorBase> activator(const SwitchOnOffChecker& checker);
    /// From now on the checker reads the time from `now` instead of the steady clock.
    static void setClock(SwitchOnOffChecker& checker, std::function<std::chrono::steady_clock::time_point()> now);
    /// Evaluates one atom of the condition notation on the checker's data, for notification
    /// `id` (the id matters only to changedWithin); a binding atom binds.
    static bool evaluateAtom(SwitchOnOffChecker& checker, const conditions::Atom& atom, unsigned int id = 0);
    static std::optional<std::uint32_t> boundElementKey0xA6D6(const SwitchOnOffChecker& checker);
    static std::optional<std::uint32_t> boundElementKey0xA800(const SwitchOnOffChecker& checker);
    /// The parameters of the notifications that are on, in creation order.
    static const std::vector<Parameter>& activeParameters(const SwitchOnOffChecker& checker);

private:
    SwitchOnOffChecker& checker_;
    std::array<std::vector<SwitchOnOffChecker::ListEntry>, CONDITION_CHECKER_SERVICE_RESOURCE_COUNT> entries_;
    SwitchOnOffChecker::ReevaluationLists lists_{};
};

}  // namespace qev::testing
