#pragma once

// An event of an offered service. Send hands the sample to every observer (the clients that
// subscribed) while the owning skeleton is offered; a sample sent while it is not offered
// reaches nobody, as no client can be subscribed then.
//
// Threads: Send and addObserver from any thread. mutex_ guards the observer list only; an
// observer runs on the sending thread, with no lock held.

#include <ara/com/internal/SkeletonBase.h>

#include <ThreadSafety/Mutex.h>

#include <algorithm>
#include <functional>
#include <memory>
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
            qev::MutexLock lock(mutex_);
            dropOrphans();
            for (const auto& entry : observers_) {
                observers.push_back(entry.observer);
            }
        }
        for (const auto& observer : observers) {
            (*observer)(sample);
        }
    }

    /// The observer stays for the life of the event.
    void addObserver(Observer observer) { add(std::move(observer), {}, false); }

    /// The observer stays while `owner` lives (a client's connection, say); once the owner is
    /// gone it is dropped, at the latest when the next observer is added or a sample sent.
    void addObserver(Observer observer, std::weak_ptr<const void> owner) {
        add(std::move(observer), std::move(owner), true);
    }

    const std::string& name() const noexcept { return name_; }

private:
    struct Entry {
        std::shared_ptr<const Observer> observer;
        std::weak_ptr<const void> owner;
        bool owned;
    };

    void add(Observer observer, std::weak_ptr<const void> owner, bool owned) {
        Entry entry{std::make_shared<const Observer>(std::move(observer)), std::move(owner), owned};
        qev::MutexLock lock(mutex_);
        dropOrphans();
        observers_.push_back(std::move(entry));
    }

    void dropOrphans() QEV_REQUIRES(mutex_) {
        observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                        [](const Entry& entry) { return entry.owned && entry.owner.expired(); }),
                         observers_.end());
    }

    const SkeletonBase& owner_;
    const std::string name_;
    qev::Mutex mutex_;
    std::vector<Entry> observers_ QEV_GUARDED_BY(mutex_);
};

}  // namespace ara::com::internal
