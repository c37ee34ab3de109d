#pragma once

// An event of an offered service. Send hands the sample to every observer (the clients that
// subscribed) while the owning skeleton is offered; a sample sent while it is not offered
// reaches nobody, as no client can be subscribed then.
//
// Threads: Send and addObserver from any thread. mutex_ guards the observer list only; an
// observer runs on the sending thread, with no lock held.

#include <ara/com/internal/SkeletonBase.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ara::com::internal {

template <class Sample>
class SkeletonEvent final {
public:
    using Observer = std::function<void(const Sample&)>;

    SkeletonEvent(const SkeletonBase& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    SkeletonEvent(const SkeletonEvent&) = delete;
    SkeletonEvent& operator=(const SkeletonEvent&) = delete;

    void Send(const Sample& sample) {
        if (!owner_.isOffered()) {
            return;
        }
        std::vector<std::shared_ptr<const Observer>> observers;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            observers = observers_;
        }
        for (const auto& observer : observers) {
            (*observer)(sample);
        }
    }

    /// The observer stays for the life of the event.
    void addObserver(Observer observer) {
        auto shared = std::make_shared<const Observer>(std::move(observer));
        std::lock_guard<std::mutex> lock(mutex_);
        observers_.push_back(std::move(shared));
    }

    const std::string& name() const noexcept { return name_; }

private:
    const SkeletonBase& owner_;
    const std::string name_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<const Observer>> observers_;
};

}  // namespace ara::com::internal
