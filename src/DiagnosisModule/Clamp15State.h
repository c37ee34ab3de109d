#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace qev::diag {

/// The clamp-15 status and the moment since which clamp 15 counts as on. Clamp 15 counts as on
/// while its status is on or unknown. Starts off. Not thread-safe.
class Clamp15State {
public:
    using Clock = std::chrono::steady_clock;
    /// Where the current time comes from; tests hand in a manual clock.
    using Now = std::function<Clock::time_point()>;

    explicit Clamp15State(Now now = &Clock::now);

    std::optional<bool> getClamp15Status() const { return status_; }
    /// Stores the status; true when clamp 15 went from counting as off to on or back.
    bool setClamp15Status(std::optional<bool> status);
    /// False while it counts as off; else whether it has counted as on for at least `duration`.
    bool isClamp15ConsideredOnForLongerThan(std::chrono::milliseconds duration) const;
    std::optional<Clock::time_point> getClamp15ConsideredOnTimepoint() const { return onSince_; }
    /// Off, with no on-since time.
    void reset();

private:
    static bool countsAsOn(std::optional<bool> status) { return !status.has_value() || *status; }

    Now now_;
    std::optional<bool> status_{false};
    std::optional<Clock::time_point> onSince_;
};

}  // namespace qev::diag
