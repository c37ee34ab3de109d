/*
 * Runs posted tasks in order, either on its own worker thread or on whichever thread calls
 * runPending. The queue, running count, stop flag and escaped-exception count live in a shared
 * State, so the worker thread and a running task can outlive the executor object. Thrown
 * exceptions are caught and counted, and posts after shutdown are dropped.
 */
#include <ara/com/internal/PlatformExecutor.h>

#include <utility>

namespace ara::com::internal {

PlatformExecutor::PlatformExecutor(Mode mode) : mode_(mode), state_(std::make_shared<State>()) {
    if (mode_ == Mode::kOwnThread) {
        // The worker captures the State, not this.
        worker_ = std::thread([state = state_] { workerLoop(state); });
    }
}

PlatformExecutor::~PlatformExecutor() { shutdown(); }

void PlatformExecutor::post(std::function<void()> task) {
    {
        qev::MutexLock lock(state_->mutex);
        // After shutdown the task is dropped, with nothing reported to the caller.
        if (state_->stopping) {
            return;
        }
        state_->queue.push_back(std::move(task));
    }
    state_->changed.notify_all();
}

std::size_t PlatformExecutor::runPending() {
    // In own-thread mode the worker runs the tasks and this returns 0.
    if (mode_ != Mode::kManualPump) {
        return 0;
    }
    // A task may destroy the executor; the state stays for the rest of this call.
    const auto state = state_;
    std::size_t ran = 0;
    std::function<void()> task;
    // Tasks posted while this loop runs are run in the same call.
    while (takeNext(*state, task)) {
        runTask(*state, task);
        ++ran;
    }
    return ran;
}

bool PlatformExecutor::waitIdle(std::chrono::milliseconds deadline) {
    qev::MutexLock lock(state_->mutex);
    return lock.waitFor(state_->changed, deadline, [this]() QEV_REQUIRES(state_->mutex) {
        // Idle means nothing is queued and no task is running; a task taken but not finished
        // counts as busy.
        return state_->queue.empty() && state_->running == 0;
    });
}

bool PlatformExecutor::idle() const {
    qev::MutexLock lock(state_->mutex);
    return state_->queue.empty() && state_->running == 0;
}

void PlatformExecutor::shutdown() {
    std::deque<std::function<void()>> dropped;
    {
        qev::MutexLock lock(state_->mutex);
        state_->stopping = true;
        // Queued tasks are discarded without running; a task already running finishes.
        dropped.swap(state_->queue);
    }
    state_->changed.notify_all();
    if (worker_.joinable()) {
        // Called from a task on the worker, a join would wait for its own thread, so the thread is
        // detached instead.
        if (worker_.get_id() == std::this_thread::get_id()) {
            worker_.detach();  // the task that runs this ends first; the thread keeps its State
        } else {
            worker_.join();
        }
    }
    // The dropped tasks release what they hold here, outside the lock.
}

std::size_t PlatformExecutor::escapedExceptions() const {
    qev::MutexLock lock(state_->mutex);
    return state_->escapedExceptions;
}

void PlatformExecutor::workerLoop(const std::shared_ptr<State>& state) {
    std::function<void()> task;
    for (;;) {
        {
            qev::MutexLock lock(state->mutex);
            lock.wait(state->changed,
                      [&]() QEV_REQUIRES(state->mutex) { return state->stopping || !state->queue.empty(); });
            // Stopping wins over any queued task; shutdown has emptied the queue already.
            if (state->stopping) {
                return;
            }
            task = std::move(state->queue.front());
            state->queue.pop_front();
            ++state->running;
        }
        runTask(*state, task);
    }
}

bool PlatformExecutor::takeNext(State& state, std::function<void()>& task) {
    qev::MutexLock lock(state.mutex);
    if (state.queue.empty()) {
        return false;
    }
    task = std::move(state.queue.front());
    state.queue.pop_front();
    ++state.running;
    return true;
}

void PlatformExecutor::runTask(State& state, std::function<void()>& task) {
    bool escaped = false;
    try {
        task();
    } catch (...) {
        escaped = true;
    }
    // The task is destroyed before running is decremented, so waitIdle cannot report idle while
    // its captures are still alive.
    task = nullptr;
    {
        qev::MutexLock lock(state.mutex);
        --state.running;
        if (escaped) {
            // The exception itself is discarded; escapedExceptions reports only the count.
            ++state.escapedExceptions;
        }
    }
    state.changed.notify_all();
}

}  // namespace ara::com::internal
