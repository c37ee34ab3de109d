#pragma once

#include "ConditionCheckerModule/ConditionCheckerService.h"
#include "ConditionCheckerModule/ConditionCheckerServiceResource.h"
#include "ConditionCheckerModule/ConditionSlotTable.h"
#include "ConditionCheckerModule/NotificationActivatorBase.h"
#include "ConditionCheckerModule/ResourceRecord.h"
#include "CoreModule/Parameter.h"

#include <ConditionCheckerModule/records/VehicleRecords.h>
#include <tq/ServiceEvents.h>
#include <tq/log/HasLogger.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace qev {

namespace testing {
class SwitchOnOffCheckerProbe;
}

/// Decides the switch-on/off state of every notification id that has a condition. It keeps the
/// latest content of each resource and the availability of each vehicle service; new content
/// of a resource re-evaluates, in a fixed order, the conditions that read it (the resource's
/// re-evaluation list). A condition that becomes true is a switch-on edge, one that becomes
/// false a switch-off edge; each edge is reported once, to the activator (the module).
///
/// Threads: one thread at a time and no lock. The module's life-cycle steps call
/// `setNotificationActivator`, `setLogger`, `initialize` and `reset` while its thread processes
/// nothing; every other operation runs on the module thread. The on/off state changes before
/// the activator hears of it, so a report that finds no activator is lost, not retried.
class SwitchOnOffChecker : public tq::log::HasLogger {
public:
    /// One entry of a re-evaluation list: the evaluation of one condition, or the re-check of
    /// one parameter of a switched-on notification.
    using ListEntry = void (*)(SwitchOnOffChecker&);
    /// The entries of one resource's list, in evaluation order.
    struct ReevaluationList {
        const ListEntry* entries = nullptr;
        std::size_t size = 0;
    };
    /// The list of each resource, indexed by the resource's value.
    using ReevaluationLists = std::array<ReevaluationList, CONDITION_CHECKER_SERVICE_RESOURCE_COUNT>;

    SwitchOnOffChecker();
    ~SwitchOnOffChecker() override;
    SwitchOnOffChecker(const SwitchOnOffChecker&) = delete;
    SwitchOnOffChecker& operator=(const SwitchOnOffChecker&) = delete;

    void setNotificationActivator(std::weak_ptr<NotificationActivatorBase> activator);
    /// Every service available, no resource received, every notification off, no time stamps.
    /// Stored content and parameters stay. Always true.
    bool initialize();
    /// As `initialize`, and drops the stored content and the parameters; reports nothing.
    void reset();

    /// New content of `resource`; T is the resource's record type (a null vector counts as
    /// empty content). Marks the resource received, stores a copy and runs its list.
    template <typename T>
    void update(ConditionCheckerServiceResource resource, std::shared_ptr<std::vector<T>> data);
    /// The client of `service` reported `timeout`. A service that becomes unavailable has the
    /// content of its resources emptied (their lists run); one that becomes available again
    /// counts its resources as not received.
    void serviceTimeoutChanged(ConditionCheckerService service, tq::ServiceTimeout timeout);
    /// A clamp-15 on-time timer has expired.
    void checkClamp15OnTimeNotifications();
    /// The changed-within window of notification `id` has run out.
    void changedValidTimeExpired(unsigned int id);

    // The edge reporters of the conditions. An id without a condition is ignored; an edge that
    // does not change the notification's state is not reported.
    void validateNotification(unsigned int id);
    void validateNotification(unsigned int id, std::vector<Parameter>& parameters);
    void invalidateNotification(unsigned int id);
    /// Reported as it is, without a check.
    void updateParameter(Parameter& parameter);

private:
    friend class testing::SwitchOnOffCheckerProbe;

    using Clock = std::chrono::steady_clock;

    template <std::size_t... R>
    static auto storedVectors(std::index_sequence<R...>)
        -> std::tuple<std::vector<ResourceRecordT<static_cast<ConditionCheckerServiceResource>(R)>>...>;
    /// The latest content of each resource, element `r` that of resource value r.
    using StoredData = decltype(storedVectors(std::make_index_sequence<CONDITION_CHECKER_SERVICE_RESOURCE_COUNT>{}));

    /// The lists that the conditions of the notification ids define.
    static const ReevaluationLists& builtInReevaluationLists();

    /// Stores the content of T's resource and runs that resource's list.
    template <typename T>
    void updateInternal(ConditionCheckerServiceResource resource, const std::shared_ptr<std::vector<T>>& data);
    void runReevaluationList(ConditionCheckerServiceResource resource);
    /// Hook of the clamp-15 on-time tracking, after every clamp data update and every change of
    /// the clamp service's availability.
    void checkClamp15StateChange();
    /// Hook of the changed-within windows, before new content of the two watched resources
    /// replaces the stored one.
    void stampChange(const std::vector<ClampControl_Clamps>* received);
    void stampChange(const std::vector<Powertrain_DisplayValues>* received);
    /// Clears what `initialize` and `reset` both clear.
    void clearState();

    std::weak_ptr<NotificationActivatorBase> notificationActivator;
    std::array<std::uint8_t, CONDITION_SLOT_COUNT> notificationSwitchedOn{};
    std::array<std::uint8_t, CONDITION_CHECKER_SERVICE_COUNT> serviceUnavailable{};
    std::array<std::uint8_t, CONDITION_CHECKER_SERVICE_RESOURCE_COUNT> resourceReceived{};
    std::array<std::optional<Clock::time_point>, 2> changedAt;
    std::vector<Parameter> activeParameters;
    std::optional<Clock::time_point> clamp15OnSince;
    StoredData storedData;
    std::optional<std::uint32_t> boundElementKey_0xA6D6;
    std::optional<std::uint32_t> boundElementKey_0xA800;
    /// The built-in lists; a test may point it at lists of its own.
    const ReevaluationLists* reevaluationLists;
};

}  // namespace qev
