#pragma once

#include <tq/DataTimer.h>

#include <cstdint>

namespace qev {

/// The three show-time timers of one shown notification (timer ids 1 minimal, 2 shortened,
/// 3 normal, one-shot) and the id of the notification they serve; 0xFFFFFFFF while the
/// group is free. Each timer's data is the notification id it runs for, handed to its
/// callback with the timer id.
///
/// Threads: the core thread binds, frees, starts and stops the group (its start, stop and
/// reinitialisation steps run while that thread is idle); the involved id has no lock. The
/// timers guard their data themselves and fire on the thread pool.
class ShowtimeTimersGroup {
public:
    static constexpr unsigned int MINIMAL_TIMER_ID = 1;
    static constexpr unsigned int SHORTENED_TIMER_ID = 2;
    static constexpr unsigned int NORMAL_TIMER_ID = 3;
    static constexpr std::uint32_t FREE = 0xFFFFFFFFu;

    ShowtimeTimersGroup()
        : minimal_(MINIMAL_TIMER_ID, false), shortened_(SHORTENED_TIMER_ID, false), normal_(NORMAL_TIMER_ID, false) {}
    ShowtimeTimersGroup(const ShowtimeTimersGroup&) = delete;
    ShowtimeTimersGroup& operator=(const ShowtimeTimersGroup&) = delete;

    tq::DataTimer<unsigned int>& getMinimalShowtimeTimer() { return minimal_; }
    tq::DataTimer<unsigned int>& getShortenedShowtimeTimer() { return shortened_; }
    tq::DataTimer<unsigned int>& getNormalShowtimeTimer() { return normal_; }
    std::uint32_t getInvolvedNotificationId() const { return involvedNotificationId_; }
    void setInvolvedNotificationId(std::uint32_t id) { involvedNotificationId_ = id; }

private:
    tq::DataTimer<unsigned int> minimal_;
    tq::DataTimer<unsigned int> shortened_;
    tq::DataTimer<unsigned int> normal_;
    std::uint32_t involvedNotificationId_ = FREE;
};

}  // namespace qev
