#pragma once

#include <tq/BasicModule.h>
#include <tq/Message.h>
#include <tq/MessageQueue.h>
#include <tq/TransactionId.h>
#include <tq/TransactionIdUser.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace tq {

/// A module with its own thread and two-priority queue. I is the module's interface
/// (derived from BasicModule), T its message-type enumeration.
///
/// Threads: the life-cycle steps run on the main module's threads, one at a time; `run`
/// and `processMessage` run on the module thread; the entry points of the module run on
/// any thread and only touch the queue. Only the stop request and the current transaction
/// id are shared between the two sides, both atomic; interruptCurrentWork runs on the
/// stopping thread while the module thread still runs, so what it touches the module guards.
///
/// A module class whose `processMessage` uses its own members and that may be destroyed
/// while running calls `stopThread()` in its destructor, before those members go.
template <typename I, typename T>
class RunnableModule : public I, public virtual TransactionIdUser {
public:
    using MessageType = T;
    using MessagePtr = std::unique_ptr<Message<T>>;

    RunnableModule() = default;
    ~RunnableModule() override;
    RunnableModule(const RunnableModule&) = delete;
    RunnableModule& operator=(const RunnableModule&) = delete;

    bool initialize() override;
    bool reinitialize() override;
    bool shutdown() override;
    bool start() override;
    bool stop() override;
    ModuleStatus getStatus() const override { return status_; }

    /// Stores the process-wide generator into the queue.
    void setTransactionIdGenerator(std::shared_ptr<TransactionIdGenerator> generator) override;
    /// Counts the queue's messages in the process-wide backlog.
    void setMessageBacklog(std::shared_ptr<MessageBacklog> backlog) override;
    /// The id of the message the module thread is processing; the invalid id when none.
    /// Safe from any thread.
    virtual TransactionId getCurrentlyProcessedTransactionId() const;

protected:
    virtual bool checkRequiredInterfaces() = 0;
    virtual bool customInitialize() { return true; }
    virtual bool customReinitialize() { return true; }
    virtual bool customShutdown() { return true; }
    virtual bool customStart() { return true; }
    virtual bool customStop() { return true; }
    /// Called by the stopping thread once the stop request is set, before it waits for the
    /// module thread (stop, and stopThread from a module's destructor). The loop ends after the
    /// message in hand, whatever is queued; a module whose message may wait long for another
    /// thread makes that work give way here. It must not wait for the module thread.
    virtual void interruptCurrentWork() {}
    /// The message loop of the module thread.
    virtual void run();
    /// Handles one message on the module thread; false when not handled.
    virtual bool processMessage(Message<T>& message) { return false; }

    /// Queues a message; returns its transaction id.
    TransactionId enqueue(MessagePtr message) { return queue_.enqueue(std::move(message)); }
    /// Runs `then` once the modules' queues have caught up (MessageBacklog::whenCaughtUp), on
    /// this thread or the one that brings them there; at once without a backlog.
    void whenCaughtUp(std::function<void()> then) { queue_.whenCaughtUp(std::move(then)); }
    MessageQueue<T>& queue() { return queue_; }

    /// Makes a message current outside the loop (work done on a thread where no message is
    /// processed); pass nullptr to clear it.
    void setCurrentMessage(MessagePtr message);
    Message<T>* currentMessage() const { return currentMessage_.get(); }
    void setStatus(ModuleStatus status) { status_ = status; }
    bool isStopRequested() const { return stopRequest_.load(); }
    void requestStop() { stopRequest_.store(true); }
    void clearStopRequest() { stopRequest_.store(false); }

    /// Ends the module thread, if it runs, after the message in hand; of the hooks only
    /// interruptCurrentWork is called.
    void stopThread();

private:
    ModuleStatus status_ = ModuleStatus::CREATED;
    std::thread thread_;
    std::atomic<bool> stopRequest_{false};
    MessageQueue<T> queue_;
    MessagePtr currentMessage_;
    std::atomic<std::uint32_t> currentTransactionId_{TransactionId::INVALID_ID};
};

}  // namespace tq

#include <tq/impl/RunnableModule.inl>
