/*
 * Wraps a QevState in a test harness that runs on a simulated millisecond clock and records every
 * report the state makes. The constructor installs an Observer subclass that records each report
 * and also sends the state's timer requests to schedule and cancelShowtimeTimers, which keep them
 * in timers_. Each public step first writes a marker through mark and then calls the matching
 * QevState method. advanceTo takes due timers one at a time, and fire turns each one back into a
 * showtimeReached or retriggerTimerDurationExpired call. A fired timer can start or cancel others,
 * so advanceTo searches the vector again after every firing.
 */
#include "ArbitrationDriver.h"

#include "CoreModule/testsupport/CatalogueEntries.h"

#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace qev::testing {

// Records like the recording observer and runs the requested timers on the driver's clock.
class ArbitrationDriver::Observer : public RecordingStateObserver {
public:
    // The observer calls back into the driver that created it, so it must not be used once that
    // driver is destroyed.
    explicit Observer(ArbitrationDriver& driver) : driver_(driver) {}

    // Each override first records the request through the base class, so it appears in the trace,
    // and then hands it to the driver's simulated clock.
    void startMinimalShowtimeTimer(unsigned int milliseconds, unsigned int id) override {
        RecordingStateObserver::startMinimalShowtimeTimer(milliseconds, id);
        driver_.schedule(TimerKind::MINIMAL, milliseconds, id, 0);
    }
    void startShortenedShowtimeTimer(unsigned int milliseconds, unsigned int id) override {
        RecordingStateObserver::startShortenedShowtimeTimer(milliseconds, id);
        driver_.schedule(TimerKind::SHORTENED, milliseconds, id, 0);
    }
    void startNormalShowtimeTimer(unsigned int milliseconds, unsigned int id) override {
        RecordingStateObserver::startNormalShowtimeTimer(milliseconds, id);
        driver_.schedule(TimerKind::NORMAL, milliseconds, id, 0);
    }
    // The requestId travels with the timer so that fire can pass it back to
    // retriggerTimerDurationExpired; schedule never replaces a pending retrigger timer.
    void startRetriggerTimer(unsigned int milliseconds, unsigned int id, std::uint8_t requestId) override {
        RecordingStateObserver::startRetriggerTimer(milliseconds, id, requestId);
        driver_.schedule(TimerKind::RETRIGGER, milliseconds, id, requestId);
    }
    // Cancels only the minimal, shortened and normal timers of this id; retrigger timers stay
    // pending and still fire.
    void stopShowtimeTimers(unsigned int id) override {
        RecordingStateObserver::stopShowtimeTimers(id);
        driver_.cancelShowtimeTimers(id);
    }

private:
    ArbitrationDriver& driver_;
};

namespace {
// Each pair is a channel type name and a channel name. The type's uuid is "<type>-uuid" and the
// channel's uuid is "<channel>-uuid", e.g. "PrimaryDisplay-uuid" and "primary-uuid".
const char* const CHANNEL_TYPES[][2] = {
    {"PrimaryDisplay", "primary"}, {"SecondaryDisplay", "secondary"}, {"Audio", "audio"}, {"HUD", "hud"}};
}

// Members are initialised in the order they are declared, so origin_ and now_ are set before
// state_ is built. The clock lambda reads origin_ + now_ on every call, so the state sees time
// move only when the driver moves now_.
ArbitrationDriver::ArbitrationDriver()
    : origin_(std::chrono::steady_clock::time_point() + std::chrono::hours(1)),
      observer_(std::make_shared<Observer>(*this)),
      state_([this] { return origin_ + now_; }) {
    state_.setLogger(tq::testing::makeLogger("CORE"));
    state_.setQevStateObserver(observer_);
    // Every channel type is registered before any channel, because each channel refers to its type
    // through the type's uuid.
    for (const auto& names : CHANNEL_TYPES) {
        const std::string typeName = names[0];
        EXPECT_TRUE(state_.addChannelType(std::make_shared<ChannelType>(typeName + "-uuid", typeName)));
    }
    for (const auto& names : CHANNEL_TYPES) {
        const std::string typeName = names[0];
        const std::string channelName = names[1];
        auto channel = std::make_shared<Channel>();
        channel->setUuid(channelName + "-uuid");
        channel->setName(channelName);
        channel->setChannelTypeUuid(typeName + "-uuid");
        channel->setActive(true);
        EXPECT_TRUE(state_.addChannel(channel));
    }
    // Reports and log lines from setup are dropped, so each test's trace starts with its own first
    // step.
    observer_->clear();
    logs_.clear();
}

ArbitrationDriver::~ArbitrationDriver() = default;

std::vector<std::string> ArbitrationDriver::trace() const { return observer_->lines(); }

// When the id is unknown, the expectation fails and a null pointer is returned; confirm checks for
// that before using it.
std::shared_ptr<Notification> ArbitrationDriver::notification(unsigned id) const {
    auto found = state_.getNotificationByNotificationId(id);
    EXPECT_TRUE(found) << "no notification " << RecordingStateObserver::label(id);
    return found;
}

// makeCatalogueNotification builds a new record on each call, so validating the same id again
// hands over a new object.
void ArbitrationDriver::validate(unsigned id) { validate(makeCatalogueNotification(id)); }

void ArbitrationDriver::validate(std::shared_ptr<Notification> notification) {
    mark("validate " + RecordingStateObserver::label(*notification));
    state_.addValidNotification(std::move(notification));
}

void ArbitrationDriver::invalidate(unsigned id) {
    mark("invalidate " + RecordingStateObserver::label(id));
    state_.invalidateNotification(id);
}

// The lookup comes first because confirmNotification is keyed by the stored record's uuid, not by
// id. If the lookup fails, the marker is still written but the state is not called.
void ArbitrationDriver::confirm(unsigned id, ConfirmationPromise promise) {
    const auto confirmed = notification(id);
    mark("confirm " + RecordingStateObserver::label(id) +
         (promise == ConfirmationPromise::ACCEPTED_WHILE_WAITING ? " accepted while waiting" : ""));
    if (confirmed) {
        state_.confirmNotification(confirmed->getUuid(), promise);
    }
}

// The start time is now minus ago: at now 1500 ms with ago 200 ms, the state gets origin_ + 1300
// ms. With ago 0, the marker has no "ms ago" suffix.
void ArbitrationDriver::reportStart(unsigned id, std::chrono::milliseconds ago) {
    mark("presentation of " + RecordingStateObserver::label(id) + " started" +
         (ago.count() == 0 ? std::string() : " " + std::to_string(ago.count()) + " ms ago"));
    state_.presentationStarted(id, origin_ + now_ - ago);
}

// The channel uuid is built as "<name>-uuid", so only channels whose uuid follows that pattern can
// be switched this way.
void ArbitrationDriver::switchChannel(const std::string& name, bool active) {
    mark("channel " + name + (active ? " switched on" : " switched off"));
    state_.setChannelIsActive(name + "-uuid", active);
}

// The channel type is given by name and turned into its uuid, while the channel's own uuid is
// taken as given. This lets a test add a second channel with a name that is already in use.
void ArbitrationDriver::addChannel(const std::string& uuid, const std::string& name, const std::string& channelType,
                                   bool active) {
    mark("channel " + name + " added" + (active ? "" : " inactive"));
    auto channel = std::make_shared<Channel>();
    channel->setUuid(uuid);
    channel->setName(name);
    channel->setChannelTypeUuid(channelType + "-uuid");
    channel->setActive(active);
    state_.addChannel(channel);
}

// A timer due exactly at time still fires, because the loop stops only when due > time:
// advanceTo(4000 ms) fires timers due at both 1000 and 4000 ms. now_ is never lowered, so asking
// for an earlier time leaves the clock where it is.
void ArbitrationDriver::advanceTo(std::chrono::milliseconds time) {
    for (;;) {
        const auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
            return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
        });
        if (next == timers_.end() || next->due > time) {
            break;
        }
        // The timer is copied and erased before fire, because fire can schedule or cancel timers,
        // which would invalidate next.
        const Timer due = *next;
        timers_.erase(next);
        now_ = std::max(now_, due.due);
        fire(due);
    }
    now_ = std::max(now_, time);
}

void ArbitrationDriver::mark(const std::string& step) {
    // A marker reads like "> @1000 ms validate 0xA011" and always comes before the reports that
    // the step causes.
    observer_->mark("> @" + std::to_string(now_.count()) + " ms " + step);
}

// A new show-time timer replaces the pending one of the same kind and id, while retrigger timers
// pile up. The due time counts from now_: a 1000 ms minimal timer started at 500 ms is due at 1500
// ms. The growing sequence number makes timers that are due together fire in the order they were
// started.
void ArbitrationDriver::schedule(TimerKind kind, unsigned milliseconds, unsigned id, std::uint8_t requestId) {
    if (kind != TimerKind::RETRIGGER) {
        timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                     [kind, id](const Timer& t) { return t.kind == kind && t.id == id; }),
                      timers_.end());
    }
    timers_.push_back(Timer{now_ + std::chrono::milliseconds(milliseconds), nextSequence_++, kind, id, requestId});
}

void ArbitrationDriver::cancelShowtimeTimers(unsigned id) {
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [id](const Timer& t) { return t.kind != TimerKind::RETRIGGER && t.id == id; }),
                  timers_.end());
}

// Each timer kind maps to exactly one state entry point, and the marker is written first so the
// state's reactions follow it in the trace.
void ArbitrationDriver::fire(const Timer& timer) {
    const auto label = RecordingStateObserver::label(timer.id);
    switch (timer.kind) {
        case TimerKind::MINIMAL:
            mark("minimal show time of " + label);
            state_.showtimeReached(QevState::ShowtimeType::MINIMAL, timer.id);
            break;
        case TimerKind::SHORTENED:
            mark("shortened show time of " + label);
            state_.showtimeReached(QevState::ShowtimeType::SHORTENED, timer.id);
            break;
        case TimerKind::NORMAL:
            mark("normal show time of " + label);
            state_.showtimeReached(QevState::ShowtimeType::NORMAL, timer.id);
            break;
        case TimerKind::RETRIGGER:
            mark("retrigger wait " + std::to_string(timer.requestId) + " of " + label + " expired");
            state_.retriggerTimerDurationExpired(timer.id, timer.requestId);
            break;
    }
}

}  // namespace qev::testing
