#pragma once

#include "CoreModule/QevState.h"
#include "CoreModule/testsupport/RecordingStateObserver.h"

#include <ara/log/LogCapture.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qev::testing {

/// Drives a QevState as the core module does, on a simulated clock, and records its
/// reports. Set up with the four channel types "PrimaryDisplay", "SecondaryDisplay",
/// "Audio" and "HUD" (registered in this order, uuid "<name>-uuid") and one active channel
/// each, named "primary", "secondary", "audio" and "hud" (uuid "<name>-uuid").
///
/// Every step writes a marker "> @<time> ms <step>" into the trace before the reports it
/// causes. The timers the state asks for run on the simulated clock: `advanceTo` fires the
/// due ones in order of due time, timers due at the same instant in the order they were
/// started; a started show-time timer replaces the pending one of its kind, and stopping a
/// notification's show-time timers cancels them. Retrigger timers are never cancelled.
class ArbitrationDriver {
public:
    ArbitrationDriver();
    ~ArbitrationDriver();

    QevState& state() { return state_; }
    std::vector<std::string> trace() const;
    const ara::log::LogCapture& logs() const { return logs_; }
    /// The known notification of this id; fails the test when there is none.
    std::shared_ptr<Notification> notification(unsigned id) const;

    /// Switch-on of a catalogue entry (a fresh record, as the core hands it over).
    void validate(unsigned id);
    /// Switch-on with a record prepared by the test.
    void validate(std::shared_ptr<Notification> notification);
    void invalidate(unsigned id);
    /// A user's confirmation; with ACCEPTED_WHILE_WAITING as the web interface sends one it
    /// accepted while the notification waited (marked "confirm <id> accepted while waiting").
    void confirm(unsigned id, ConfirmationPromise promise = ConfirmationPromise::NONE);
    /// A display reports that it began to show the notification `ago` before now.
    void reportStart(unsigned id, std::chrono::milliseconds ago = std::chrono::milliseconds(0));
    void switchChannel(const std::string& name, bool active);
    void addChannel(const std::string& uuid, const std::string& name, const std::string& channelType, bool active);
    /// Runs the clock to `time` after the start, firing the timers due until then.
    void advanceTo(std::chrono::milliseconds time);

private:
    enum class TimerKind { MINIMAL, SHORTENED, NORMAL, RETRIGGER };
    struct Timer {
        std::chrono::milliseconds due;
        std::uint64_t sequence;
        TimerKind kind;
        unsigned id;
        std::uint8_t requestId;
    };
    class Observer;

    void mark(const std::string& step);
    void schedule(TimerKind kind, unsigned milliseconds, unsigned id, std::uint8_t requestId);
    void cancelShowtimeTimers(unsigned id);
    void fire(const Timer& timer);

    ara::log::LogCapture logs_;
    std::chrono::steady_clock::time_point origin_;
    std::chrono::milliseconds now_{0};
    std::vector<Timer> timers_;
    std::uint64_t nextSequence_ = 0;
    std::shared_ptr<Observer> observer_;
    QevState state_;
};

}  // namespace qev::testing
