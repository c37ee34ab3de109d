/*
 * Keeps weak references to sinks and fans each line out to the live ones. add and send first prune
 * expired entries. send copies the live sinks out under mutex_, calls each sink after releasing
 * the lock, and then takes the lock again to remove every sink that refused the line. size counts
 * only unexpired entries.
 */
#include <ara/com/simulation/Followers.h>

#include <algorithm>
#include <utility>

namespace ara::com::simulation {

void Followers::add(const std::shared_ptr<EventSink>& sink) {
    qev::MutexLock lock(mutex_);
    removeGoneLocked();
    const auto known = std::any_of(sinks_.begin(), sinks_.end(), [&](const std::weak_ptr<EventSink>& follower) {
        // Ordering by owner both ways means the same control block, so adding one sink twice
        // leaves one entry.
        return !follower.owner_before(sink) && !sink.owner_before(follower);
    });
    if (!known) {
        sinks_.push_back(sink);
    }
}

void Followers::send(const std::string& line) {
    std::vector<std::shared_ptr<EventSink>> live;
    {
        qev::MutexLock lock(mutex_);
        removeGoneLocked();
        for (const auto& follower : sinks_) {
            if (auto sink = follower.lock()) {
                live.push_back(std::move(sink));
            }
        }
    }
    // A refused sink is dropped for good, so a closed or overflowed connection receives no later
    // lines.
    std::vector<std::shared_ptr<EventSink>> refused;
    for (const auto& sink : live) {
        if (!sink->send(line)) {
            refused.push_back(sink);
        }
    }
    if (refused.empty()) {
        return;
    }
    qev::MutexLock lock(mutex_);
    sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(),
                                [&](const std::weak_ptr<EventSink>& follower) {
                                    const auto sink = follower.lock();
                                    return std::find(refused.begin(), refused.end(), sink) != refused.end();
                                }),
                 sinks_.end());
}

std::size_t Followers::size() const {
    qev::MutexLock lock(mutex_);
    const auto live = [](const std::weak_ptr<EventSink>& sink) { return !sink.expired(); };
    return static_cast<std::size_t>(std::count_if(sinks_.begin(), sinks_.end(), live));
}

void Followers::removeGoneLocked() {
    sinks_.erase(std::remove_if(sinks_.begin(), sinks_.end(),
                                [](const std::weak_ptr<EventSink>& sink) { return sink.expired(); }),
                 sinks_.end());
}

}  // namespace ara::com::simulation
