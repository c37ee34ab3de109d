/*
 * Drives the switch-on/off checker. New content enters through update, which calls updateInternal.
 * updateInternal stamps changes of the two watched values, replaces the stored vector and runs the
 * resource's re-evaluation list. Availability reports either empty a service's resources or clear
 * their received marks. Clamp data and clamp availability start and stop the clamp-15 on-time. The
 * edge reporters keep one on/off flag per condition slot, so each edge reaches the activator once.
 * Changed-within windows are stamped when a value changes and closed by activator timers;
 * changedValidTimeExpired re-times a window that is still open when its timer expires.
 */
#include "ConditionCheckerModule/SwitchOnOffChecker.h"

#include "ConditionCheckerModule/ConditionTable.h"

#include <type_traits>

namespace qev {

using namespace std::chrono_literals;

namespace {

// The two changed-within windows: the notification each belongs to and its length.
struct ChangedWindow {
    unsigned int id;
    std::chrono::milliseconds length;
};
// An entry's position is its window index. It must match CLAMP_WINDOW, POWERTRAIN_WINDOW and the
// two slots of changedAt_ and changedTimerDue_.
constexpr ChangedWindow CHANGED_WINDOWS[] = {{0xA4C2, 10000ms}, {0xA0C1, 1500ms}};
constexpr std::size_t CLAMP_WINDOW = 0;
constexpr std::size_t POWERTRAIN_WINDOW = 1;

}  // namespace

// Reads the steady clock until a test replaces timeSource_.
SwitchOnOffChecker::SwitchOnOffChecker() : timeSource_(&Clock::now) {}

SwitchOnOffChecker::~SwitchOnOffChecker() = default;

void SwitchOnOffChecker::setNotificationActivator(std::weak_ptr<NotificationActivatorBase> activator) {
    notificationActivator_ = std::move(activator);
}

// Stored content, parameters and the bound element keys are left untouched. Turning every slot off
// here sends no switch-off report.
void SwitchOnOffChecker::clearState() {
    serviceUnavailable_.fill(0);
    resourceReceived_.fill(0);
    changedAt_.fill(std::nullopt);
    changedTimerDue_.fill(std::nullopt);
    notificationSwitchedOn_.fill(0);
    clamp15OnSince_.reset();
}

bool SwitchOnOffChecker::initialize() {
    clearState();
    return true;
}

void SwitchOnOffChecker::reset() {
    clearState();
    activeParameters_.clear();
    storedData_.clear();
}

// The received mark follows the value of `resource`, while the stored vector and list follow T. An
// out-of-range value marks and stores nothing. The clamp check runs after the store, so it reads
// the new clamp content.
template <typename T>
void SwitchOnOffChecker::update(ConditionCheckerServiceResource resource, std::shared_ptr<std::vector<T>> data) {
    const auto index = static_cast<std::size_t>(resource);
    if (index < CONDITION_CHECKER_SERVICE_RESOURCE_COUNT) {
        resourceReceived_[index] = 1;
        updateInternal(data.get());
    }
    if constexpr (std::is_same_v<T, ClampControl_Clamps>) {
        checkClamp15StateChange();
    }
}

// The record type picks the stored vector and the list.
template <typename T>
void SwitchOnOffChecker::updateInternal(const std::vector<T>* data) {
    // own comes from T at compile time, so only the two watched record types compile a stampChange
    // call.
    constexpr ConditionCheckerServiceResource own = RecordResource<T>::value;
    if constexpr (own == ConditionCheckerServiceResource::CLAMPCONTROL_CLAMPS ||
                  own == ConditionCheckerServiceResource::POWERTRAIN_DISPLAYVALUES) {
        // This must run before the copy below. stampChange compares the stored vector with the
        // received one, and once the copy is made the two would be equal.
        stampChange(data);
    }
    auto& stored = storedData_.of<own>();
    if (data != nullptr) {
        stored.assign(data->begin(), data->end());
    } else {
        stored.clear();
    }
    // The list runs after the store, so its conditions read the new content.
    runReevaluationList(own);
}

// One instance of `update` per record type.
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) \
    template void SwitchOnOffChecker::update<Svc##_##Field>(ConditionCheckerServiceResource,  \
                                                            std::shared_ptr<std::vector<Svc##_##Field>>);
#include <kpx/services/VehicleServices.def>

void SwitchOnOffChecker::runReevaluationList(ConditionCheckerServiceResource resource) {
    const auto index = static_cast<std::size_t>(resource);
    // A test's lists replace the built-in ones wholly.
    if (reevaluationLists_ != nullptr) {
        const ReevaluationList& list = (*reevaluationLists_)[index];
        for (std::size_t i = 0; i < list.size; ++i) {
            list.entries[i](*this);
        }
        return;
    }
    const conditions::ResourceList& list = conditions::CONDITION_LISTS[index];
    // list.first is widened first, so the bound is summed in size_t. Items first to first+count-1
    // run in table order.
    for (std::size_t i = list.first; i < std::size_t{list.first} + list.count; ++i) {
        const conditions::ListItem& item = conditions::CONDITION_LIST_ITEMS[i];
        // A negative position means a condition check of the slot; any other position is a
        // parameter of the id.
        if (item.position < 0) {
            checkNotification(item.slot);
        } else {
            checkParameterChanged(item.id, static_cast<std::uint32_t>(item.position));
        }
    }
}

void SwitchOnOffChecker::serviceTimeoutChanged(ConditionCheckerService service, tq::ServiceTimeout timeout) {
    const auto index = static_cast<std::size_t>(service);
    if (index >= CONDITION_CHECKER_SERVICE_COUNT) {
        TQ_LOG_ERROR(*this) << "SwitchOnOffChecker Service for timeout is not known: " << service;
        return;
    }
    const bool unavailable = timeout <= tq::ServiceTimeout::GENERAL_SERVICE_TIMEOUT;
    // A report that repeats the current availability does nothing: no list runs and no clamp
    // check.
    if ((serviceUnavailable_[index] != 0) == unavailable) {
        return;
    }
    serviceUnavailable_[index] = unavailable ? 1 : 0;
    const ServiceResourceRange resources = resourcesOf(service);
    // Walks the service's contiguous resource values given by resourcesOf.
    for (std::size_t resource = resources.first; resource < resources.first + resources.count; ++resource) {
        if (unavailable) {
            // The content of a service that is gone is no content at all.
            visitResource(static_cast<ConditionCheckerServiceResource>(resource), [this](auto tag) {
                const std::vector<typename decltype(tag)::Record> empty;
                updateInternal(&empty);
            });
        } else {
            // The received mark survives unavailability and is cleared only on return. Example:
            // after the clamp service returns, with nothing yet received, clamp 15 counts as
            // neither on nor off, so its start time stays as it was.
            resourceReceived_[resource] = 0;
        }
    }
    // This comes after the loop so the clamp check sees the new availability.
    if (service == ConditionCheckerService::CLAMPCONTROL) {
        checkClamp15StateChange();
    }
}

void SwitchOnOffChecker::validateNotification(unsigned int id) {
    const std::size_t slot = conditionSlotOf(id);
    // An id with no condition maps to a slot at or past CONDITION_SLOT_COUNT. A slot already on is
    // not reported again.
    if (slot >= CONDITION_SLOT_COUNT || notificationSwitchedOn_[slot] != 0) {
        return;
    }
    notificationSwitchedOn_[slot] = 1;
    if (auto activator = notificationActivator_.lock()) {
        activator->validateNotification(id);
    }
}

void SwitchOnOffChecker::validateNotification(unsigned int id, std::vector<Parameter>& parameters) {
    const std::size_t slot = conditionSlotOf(id);
    if (slot >= CONDITION_SLOT_COUNT || notificationSwitchedOn_[slot] != 0) {
        return;
    }
    notificationSwitchedOn_[slot] = 1;
    if (auto activator = notificationActivator_.lock()) {
        activator->validateNotification(id, parameters);
    }
}

void SwitchOnOffChecker::invalidateNotification(unsigned int id) {
    const std::size_t slot = conditionSlotOf(id);
    // Only a slot that is on reports a switch-off.
    if (slot >= CONDITION_SLOT_COUNT || notificationSwitchedOn_[slot] == 0) {
        return;
    }
    notificationSwitchedOn_[slot] = 0;
    if (auto activator = notificationActivator_.lock()) {
        activator->invalidateNotification(id);
    }
}

// No slot flag guards it, so a repeated parameter is reported each time.
void SwitchOnOffChecker::updateParameter(Parameter& parameter) {
    if (auto activator = notificationActivator_.lock()) {
        activator->updateParameter(parameter);
    }
}

// Clamp 15 counts as on from the first report of on, of a missing state or of an unavailable
// clamp service, until it is reported off; changes among those three keep the start time.
void SwitchOnOffChecker::checkClamp15StateChange() {
    const Clock::time_point now = timeSource_();
    const bool unavailable = serviceUnavailable_[static_cast<std::size_t>(ConditionCheckerService::CLAMPCONTROL)] != 0;
    const bool received =
        resourceReceived_[static_cast<std::size_t>(ConditionCheckerServiceResource::CLAMPCONTROL_CLAMPS)] != 0;
    // A received clamp state that is not off is on or missing; both count as on.
    const bool off = get_clampControl_clamps__type_isSwitchedOn(1, false, ComparisonOperator::EQUAL);
    // Example: with the service available, content received and the off comparison true, the
    // result is off. With the service available and nothing received, the result is neither, so
    // clamp15OnSince_ keeps its value.
    const bool countsAsOn = unavailable || (received && !off);
    const bool countsAsOff = !unavailable && received && off;
    if (countsAsOn && !clamp15OnSince_) {
        clamp15OnSince_ = now;
        if (auto activator = notificationActivator_.lock()) {
            // The two on-time timers are requested only on the transition to on, 5000 ms and 30000
            // ms after the start.
            activator->startClampTimer(5000ms);
            activator->startClampTimer(30000ms);
        }
    } else if (countsAsOff && clamp15OnSince_) {
        clamp15OnSince_.reset();
        // Re-evaluates at once, so conditions that need clamp 15 on for a while see it off now
        // instead of at a later timer expiry.
        checkClamp15OnTimeNotifications();
    }
}

void SwitchOnOffChecker::checkClamp15OnTimeNotifications() {
    checkNotification_0xA43C();
    checkNotification_0xA50E();
    checkNotification_0xA2DA();
    checkNotification_0xA2CB();
}

bool SwitchOnOffChecker::isClamp15OnforLongerThan(std::chrono::milliseconds duration) const {
    // Example: on since t, at t+5000ms a duration of 5000ms gives true; with no start time it is
    // false.
    return clamp15OnSince_ && timeSource_() - *clamp15OnSince_ >= duration;
}

bool SwitchOnOffChecker::hasValueChangedInDuration(unsigned int id, unsigned char index,
                                                   std::chrono::milliseconds duration) const {
    if (index != 0) {
        return false;
    }
    for (std::size_t window = 0; window < std::size(CHANGED_WINDOWS); ++window) {
        if (CHANGED_WINDOWS[window].id == id) {
            // The first window whose id matches answers. Example: changed at t, asked with 1500ms
            // at t+1500ms gives true, and at t+1501ms false.
            return changedAt_[window] && timeSource_() - *changedAt_[window] <= duration;
        }
    }
    return false;
}

void SwitchOnOffChecker::stampChange(const std::vector<ClampControl_Clamps>* received) {
    // A null vector stamps nothing. The comparison sees the old stored clamp vector because it
    // runs before updateInternal replaces it.
    if (received != nullptr &&
        check_changed_clampControl_clamps__type_isSwitchedOn(
            1, stored<ConditionCheckerServiceResource::CLAMPCONTROL_CLAMPS>(), *received)) {
        startChangedWindow(CLAMP_WINDOW, timeSource_());
    }
}

void SwitchOnOffChecker::stampChange(const std::vector<Powertrain_DisplayValues>* received) {
    if (received != nullptr &&
        check_changed_powertrain_displayValues__elementId_isPowertrainActive(
            1, stored<ConditionCheckerServiceResource::POWERTRAIN_DISPLAYVALUES>(), *received)) {
        startChangedWindow(POWERTRAIN_WINDOW, timeSource_());
    }
}

// Without an activator no window starts: there would be no timer to close it.
void SwitchOnOffChecker::startChangedWindow(std::size_t window, Clock::time_point now) {
    auto activator = notificationActivator_.lock();
    if (!activator) {
        return;
    }
    const ChangedWindow& changed = CHANGED_WINDOWS[window];
    // A change inside an open window restarts it from now. changedTimerDue_ marks the new timer as
    // the last one, so the earlier timer's expiry does not re-time.
    changedAt_[window] = now;
    changedTimerDue_[window] = now + changed.length;
    activator->changedTriggered(changed.id, 0, changed.length);
}

// The window's timer may fall due while the window is still open: exactly at its end (the
// bound belongs to the window) or early by the timer's rounding. The remainder is then timed
// again, rounded up past the end, so that the notification cannot stay on for want of a
// timer. An expiry before the last requested one leaves that to the last one.
void SwitchOnOffChecker::changedValidTimeExpired(unsigned int id) {
    std::size_t window = 0;
    // Linear search; an id without a window is ignored.
    while (window < std::size(CHANGED_WINDOWS) && CHANGED_WINDOWS[window].id != id) {
        ++window;
    }
    if (window == std::size(CHANGED_WINDOWS)) {
        return;
    }
    const Clock::time_point now = timeSource_();
    if (window == CLAMP_WINDOW) {
        // The condition is re-evaluated on every expiry, stale ones included, before any
        // re-timing.
        checkNotification_0xA4C2();
    } else {
        checkNotification_0xA0C1();
    }
    const ChangedWindow& changed = CHANGED_WINDOWS[window];
    // No re-time happens without a stamp, after the window has closed, or while a later timer is
    // pending. Example: window 0 stamped at t0 with length 10000ms expires at exactly t0+10000ms.
    // The elapsed time equals the length and the due time is not after now, so it goes on.
    if (!changedAt_[window] || now - *changedAt_[window] > changed.length ||
        (changedTimerDue_[window] && *changedTimerDue_[window] > now)) {
        return;
    }
    auto activator = notificationActivator_.lock();
    if (!activator) {
        return;
    }
    const auto remainder = changed.length - (now - *changedAt_[window]);
    // Continuing the example: the remainder of 0 truncates to 0ms, and adding 1ms gives 1ms. The
    // expiry at t0+10001ms finds the elapsed time past the length and stops after its re-check.
    const auto retime = std::chrono::duration_cast<std::chrono::milliseconds>(remainder) + 1ms;
    changedTimerDue_[window] = now + retime;
    activator->changedTriggered(changed.id, 0, retime);
}

}  // namespace qev
