#pragma once

#include "ConditionCheckerModule/ConditionCheckerService.h"
#include "ConditionCheckerModule/ConditionCheckerServiceResource.h"
#include "ConditionCheckerModule/ConditionSlotTable.h"
#include "ConditionCheckerModule/NotificationActivatorBase.h"
#include "ConditionCheckerModule/ResourceRecord.h"
#include "ConditionCheckerModule/StoredResourceData.h"
#include "CoreModule/Parameter.h"

#include <kpx/services/VehicleServiceMacros.h>
#include <tq/ServiceEvents.h>
#include <tq/log/HasLogger.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qev {

namespace testing {
class SwitchOnOffCheckerProbe;
}
namespace conditions {
struct Atom;
struct Node;
}  // namespace conditions

/// Decides the switch-on/off state of every notification id that has a condition. It keeps the
/// latest content of each resource and the availability of each vehicle service; new content
/// of a resource re-evaluates, in a fixed order, the conditions that read it (the resource's
/// re-evaluation list). A condition that becomes true is a switch-on edge, one that becomes
/// false a switch-off edge; each edge is reported once, to the activator (the module).
///
/// The conditions are data (ConditionTable.cpp, transcribed from the condition rows) walked by
/// one evaluator; the few rows told in words are named functions. Evaluation allocates nothing;
/// storing content, the vectors of an unavailable service and parameters do.
///
/// Threads: one thread at a time and no lock. The module's life-cycle steps call
/// `setNotificationActivator`, `setLogger`, `initialize` and `reset` while its thread processes
/// nothing; every other operation runs on the module thread. The on/off state changes before
/// the activator hears of it, so a report that finds no activator is lost, not retried.
class SwitchOnOffChecker : public tq::log::HasLogger {
public:
    /// The comparison of a field accessor; the stored member is the left operand. A value
    /// outside the four makes every comparison false.
    enum class ComparisonOperator : std::uint8_t { EQUAL = 0, NOT_EQUAL = 1, LESS_THAN = 2, GREATER_THAN = 3 };

    /// One entry of a re-evaluation list of a test's own making (SwitchOnOffCheckerProbe).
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
    /// A clamp-15 on-time timer has expired: re-evaluates the conditions that wait for clamp 15
    /// to be on for a while.
    void checkClamp15OnTimeNotifications();
    /// The changed-within window of notification `id` has run out: re-evaluates its condition.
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

    template <ConditionCheckerServiceResource R>
    const std::vector<ResourceRecordT<R>>& stored() const {
        return storedData_.of<R>();
    }

    // --- Update cycle -------------------------------------------------------------------------

    /// Stores the content of T's resource (null: empty) and runs that resource's list.
    template <typename T>
    void updateInternal(const std::vector<T>* data);
    void runReevaluationList(ConditionCheckerServiceResource resource);
    /// Clears what `initialize` and `reset` both clear.
    void clearState();

    // --- Field accessors: keyed (first element of a key), any-element (key of the first
    // matching element) and changed tests (a keyed member differs between two vectors). -------

#define QEV_KEYED_ACCESSOR(name, resource, keyMember, member, type) \
    bool name(std::uint32_t key, VEHICLE_TYPE_##type reference, ComparisonOperator op) const;
#define QEV_ANY_ELEMENT_ACCESSOR(name, resource, keyMember, member, type) \
    std::optional<std::uint32_t> name(VEHICLE_TYPE_##type reference, ComparisonOperator op) const;
#define QEV_CHANGED_TEST(name, resource, keyMember, member, type)                                           \
    static bool name(std::uint32_t key,                                                                     \
                     const std::vector<ResourceRecordT<ConditionCheckerServiceResource::resource>>& stored, \
                     const std::vector<ResourceRecordT<ConditionCheckerServiceResource::resource>>& received);
#include "ConditionCheckerModule/FieldAccessors.def"

    // --- Conditions ---------------------------------------------------------------------------

    /// Evaluates the condition of one notification id and reports its edge; one per id of
    /// ConditionIds.def, each forwarding to `checkNotification(slot)`.
#define QEV_CONDITION_ID(id) void checkNotification_##id();
#include "ConditionCheckerModule/ConditionIds.def"

    /// Evaluates the condition of the slot and reports its edge (with parameters where the
    /// notification carries any); a slot without a condition does nothing.
    void checkNotification(std::size_t slot);
    bool evaluate(const conditions::Node* node, unsigned int id);
    bool evaluateAtom(const conditions::Atom& atom, unsigned int id);
    bool evaluateKeyed(const conditions::Atom& atom) const;
    std::optional<std::uint32_t> evaluateAnyElement(const conditions::Atom& atom) const;
    /// The watched member's service is unavailable, or the first element of the key lacks the
    /// member, or the resource was received without an element of the key.
    bool isSignalMissing(const conditions::Atom& atom) const;
    // The rows told in words.
    bool isImmobilizerLockedWithLearnedKey() const;
    bool areDoorsOrLidsOpen_0xA800();

    // --- Clamp-15 on-time and changed-within windows -----------------------------------------

    /// Starts or stops the clamp-15 on-time from the clamp state, after every clamp data update
    /// and every change of the clamp service's availability.
    void checkClamp15StateChange();
    /// Clamp 15 has counted as on for at least `duration` (bound included).
    bool isClamp15OnforLongerThan(std::chrono::milliseconds duration) const;
    /// The value watched for `id` (0xA0C1, 0xA4C2; window `index` 0) changed at most `duration`
    /// ago (bound included).
    bool hasValueChangedInDuration(unsigned int id, unsigned char index, std::chrono::milliseconds duration) const;
    /// Stamps a change of the watched value before new content of the two watched resources
    /// replaces the stored one.
    void stampChange(const std::vector<ClampControl_Clamps>* received);
    void stampChange(const std::vector<Powertrain_DisplayValues>* received);
    void startChangedWindow(std::size_t window, Clock::time_point now);

    // --- Parameters ---------------------------------------------------------------------------

#define QEV_PARAMETERISED_NOTIFICATION(id, positions) std::vector<Parameter> createParameters_##id();
#define QEV_PARAMETER_CHECK(id, position) void checkParameterChanged_##id##_##position();
#include "ConditionCheckerModule/ParameterisedNotifications.def"

    /// The edge of a parameterised notification: parameters built at switch-on, dropped at
    /// switch-off.
    void switchWithParameters(unsigned int id, bool value);
    /// Builds the parameters of `id`, appends them to `activeParameters_` and returns them.
    std::vector<Parameter> createParameters(unsigned int id);
    /// Parameter `position` of `id` from the current data, without its uuid.
    Parameter buildParameter(unsigned int id, std::uint32_t position) const;
    /// Reports parameter `position` of `id` again when its value changed while it is on.
    void checkParameterChanged(unsigned int id, std::uint32_t position);

    std::weak_ptr<NotificationActivatorBase> notificationActivator_;
    std::array<std::uint8_t, CONDITION_SLOT_COUNT> notificationSwitchedOn_{};
    std::array<std::uint8_t, CONDITION_CHECKER_SERVICE_COUNT> serviceUnavailable_{};
    std::array<std::uint8_t, CONDITION_CHECKER_SERVICE_RESOURCE_COUNT> resourceReceived_{};
    /// The change stamps: [0] the clamp state (0xA4C2), [1] the powertrain state (0xA0C1).
    std::array<std::optional<Clock::time_point>, 2> changedAt_;
    std::vector<Parameter> activeParameters_;
    std::optional<Clock::time_point> clamp15OnSince_;
    /// The latest content of each resource.
    StoredResourceData storedData_;
    std::optional<std::uint32_t> boundElementKey_0xA6D6_;
    std::optional<std::uint32_t> boundElementKey_0xA800_;
    /// When the last timer requested for each changed-within window falls due: an expiry before
    /// it leaves re-timing to that later one.
    std::array<std::optional<Clock::time_point>, 2> changedTimerDue_;
    /// The steady clock; a test may put a manual one in its place.
    std::function<Clock::time_point()> timeSource_;
    /// Lists of a test's own making in place of the built-in ones; null for the built-in ones.
    const ReevaluationLists* reevaluationLists_ = nullptr;
};

}  // namespace qev
