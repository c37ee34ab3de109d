#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace tq {

/// One pending request of the timer manager.
struct TimerRequest {
    unsigned short id = 0;
    /// True: the request repeats every `duration`.
    bool interval = false;
    /// Interval requests: true re-arms from the moment of firing, false from the previous due time.
    bool relaxed = false;
    /// The period of an interval request; for a one-shot request the time from its start to
    /// its due time.
    std::chrono::milliseconds duration{0};
    std::chrono::steady_clock::time_point finishingTime;
    std::function<void()> callback;
};

/// Earlier due time first; among equal due times the smaller id first.
inline bool operator<(const TimerRequest& a, const TimerRequest& b) {
    if (a.finishingTime != b.finishingTime) {
        return a.finishingTime < b.finishingTime;
    }
    return a.id < b.id;
}

}  // namespace tq
