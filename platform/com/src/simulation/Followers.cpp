#include <ara/com/simulation/Followers.h>

#include <utility>
#include <vector>

namespace ara::com::simulation {

std::shared_ptr<void> Followers::add(const std::shared_ptr<SimulationSession>& session) {
    std::uint64_t id;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        id = nextId_++;
        sessions_.emplace(id, session);
    }
    // The handle outlives nothing it needs: with the list gone, leaving is nothing.
    return std::shared_ptr<void>(nullptr, [followers = weak_from_this(), id](void*) {
        if (auto self = followers.lock()) {
            self->remove(id);
        }
    });
}

void Followers::send(const std::string& line) {
    std::vector<std::shared_ptr<SimulationSession>> live;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [id, session] : sessions_) {
            if (auto follower = session.lock()) {
                live.push_back(std::move(follower));
            }
        }
    }
    for (const auto& follower : live) {
        follower->send(line);
    }
}

std::size_t Followers::size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sessions_.size();
}

void Followers::remove(std::uint64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    sessions_.erase(id);
}

}  // namespace ara::com::simulation
