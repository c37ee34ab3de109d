#include <ara/com/internal/PlatformExecutor.h>

#include <utility>

namespace ara::com::internal {

PlatformExecutor::PlatformExecutor(Mode mode) : mode_(mode) {
    if (mode_ == Mode::kOwnThread) {
        worker_ = std::thread([this] { workerLoop(); });
    }
}

PlatformExecutor::~PlatformExecutor() { shutdown(); }

void PlatformExecutor::post(std::function<void()> task) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            return;
        }
        queue_.push_back(std::move(task));
    }
    changed_.notify_all();
}

std::size_t PlatformExecutor::runPending() {
    if (mode_ != Mode::kManualPump) {
        return 0;
    }
    std::size_t ran = 0;
    std::function<void()> task;
    while (takeNext(task)) {
        runTask(task);
        ++ran;
    }
    return ran;
}

bool PlatformExecutor::waitIdle(std::chrono::milliseconds deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, deadline, [this] { return queue_.empty() && running_ == 0; });
}

bool PlatformExecutor::idle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.empty() && running_ == 0;
}

void PlatformExecutor::shutdown() {
    std::deque<std::function<void()>> dropped;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    changed_.notify_all();
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) {
        worker_.join();
    }
    // The dropped tasks release what they hold here, outside the lock.
}

std::size_t PlatformExecutor::escapedExceptions() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return escapedExceptions_;
}

void PlatformExecutor::workerLoop() {
    std::function<void()> task;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) {
                return;
            }
            task = std::move(queue_.front());
            queue_.pop_front();
            ++running_;
        }
        runTask(task);
    }
}

bool PlatformExecutor::takeNext(std::function<void()>& task) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) {
        return false;
    }
    task = std::move(queue_.front());
    queue_.pop_front();
    ++running_;
    return true;
}

void PlatformExecutor::runTask(std::function<void()>& task) {
    bool escaped = false;
    try {
        task();
    } catch (...) {
        escaped = true;
    }
    task = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        if (escaped) {
            ++escapedExceptions_;
        }
    }
    changed_.notify_all();
}

}  // namespace ara::com::internal
