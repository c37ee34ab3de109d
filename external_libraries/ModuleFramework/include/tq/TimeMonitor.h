#pragma once

#include <chrono>
#include <cstdint>

namespace tq {

/// A stopwatch on the wall clock (it follows changes of the system time).
class TimeMonitor final {
public:
    void start() { start_ = std::chrono::system_clock::now(); }
    /// Whole microseconds since `start`, truncated toward zero.
    std::int64_t elapsed() const {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now() - start_).count();
    }

private:
    std::chrono::system_clock::time_point start_;
};

}  // namespace tq
