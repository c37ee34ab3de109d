#pragma once

// Template bodies of tq::RunnableModule; included at the end of RunnableModule.h.

#include <exception>

namespace tq {

template <typename I, typename T>
RunnableModule<I, T>::~RunnableModule() {
    stopThread();
}

template <typename I, typename T>
void RunnableModule<I, T>::stopThread() {
    if (!thread_.joinable()) {
        return;
    }
    stopRequest_.store(true);
    queue_.enqueue(std::make_unique<Message<T>>(static_cast<T>(1), MessagePriority::HIGH));
    interruptCurrentWork();
    thread_.join();
    // A STOP left behind (the thread ended on the request after a long message) must not
    // end the next run at once.
    queue_.removeMessagesOfType(static_cast<T>(1));
}

template <typename I, typename T>
bool RunnableModule<I, T>::initialize() {
    switch (status_) {
        case ModuleStatus::INITIALIZED: return true;
        case ModuleStatus::CREATED:
        case ModuleStatus::SHUTDOWN: break;
        default: return false;
    }
    if (!this->logger()) {
        return false;
    }
    if (!checkRequiredInterfaces()) {
        TQ_LOG_ERROR(*this) << "RequiredInterfaces failed";
        return false;
    }
    if (!customInitialize()) {
        TQ_LOG_ERROR(*this) << "CustomInitialization failed";
        return false;
    }
    status_ = ModuleStatus::INITIALIZED;
    return true;
}

template <typename I, typename T>
bool RunnableModule<I, T>::start() {
    switch (status_) {
        case ModuleStatus::RUNNING: return true;
        case ModuleStatus::INITIALIZED:
        case ModuleStatus::STOPPED: break;
        default: return false;
    }
    if (!customStart()) {
        return false;
    }
    stopRequest_.store(false);
    thread_ = std::thread([this] { run(); });
    status_ = ModuleStatus::RUNNING;
    return true;
}

template <typename I, typename T>
bool RunnableModule<I, T>::stop() {
    switch (status_) {
        case ModuleStatus::STOPPED: return true;
        case ModuleStatus::RUNNING: break;
        default: return false;
    }
    stopThread();
    const bool result = customStop();
    status_ = ModuleStatus::STOPPED;
    return result;
}

template <typename I, typename T>
bool RunnableModule<I, T>::reinitialize() {
    switch (status_) {
        case ModuleStatus::INITIALIZED: return true;
        case ModuleStatus::STOPPED: break;
        default: return false;
    }
    if (!this->logger()) {
        return false;
    }
    stopRequest_.store(false);
    queue_.clear();
    if (!checkRequiredInterfaces()) {
        TQ_LOG_ERROR(*this) << "RequiredInterfaces failed";
        return false;
    }
    if (!customReinitialize()) {
        TQ_LOG_ERROR(*this) << "CustomInitialization failed";
        return false;
    }
    status_ = ModuleStatus::INITIALIZED;
    return true;
}

template <typename I, typename T>
bool RunnableModule<I, T>::shutdown() {
    if (status_ != ModuleStatus::STOPPED) {
        return false;
    }
    if (!customShutdown()) {
        return false;
    }
    status_ = ModuleStatus::SHUTDOWN;
    return true;
}

template <typename I, typename T>
void RunnableModule<I, T>::setTransactionIdGenerator(std::shared_ptr<TransactionIdGenerator> generator) {
    queue_.setTransactionIdGenerator(std::move(generator));
}

template <typename I, typename T>
void RunnableModule<I, T>::setMessageBacklog(std::shared_ptr<MessageBacklog> backlog) {
    queue_.setMessageBacklog(std::move(backlog));
}

template <typename I, typename T>
TransactionId RunnableModule<I, T>::getCurrentlyProcessedTransactionId() const {
    return TransactionId(currentTransactionId_.load(std::memory_order_acquire));
}

template <typename I, typename T>
void RunnableModule<I, T>::setCurrentMessage(MessagePtr message) {
    currentMessage_ = std::move(message);
    currentTransactionId_.store(currentMessage_ ? currentMessage_->getTransactionId().getValue()
                                                : TransactionId::INVALID_ID,
                                std::memory_order_release);
}

template <typename I, typename T>
void RunnableModule<I, T>::run() {
    while (!stopRequest_.load()) {
        try {
            setCurrentMessage(queue_.blockingDequeue());
            TQ_LOG_DEBUG(*this) << "Queue length: " << queue_.size();
            TQ_LOG_INFO(*this) << "Process " << *currentMessage_;
            if (currentMessage_->getMessageType() == static_cast<T>(1)) {
                stopRequest_.store(true);
            } else if (!processMessage(*currentMessage_)) {
                TQ_LOG_WARN(*this) << "Cannot process " << *currentMessage_;
            }
            setCurrentMessage(nullptr);
        } catch (const std::exception& e) {
            TQ_LOG_ERROR(*this) << "Caught Exception in run: " << e.what();
        } catch (...) {
            TQ_LOG_ERROR(*this) << "Caught Exception in run";
        }
    }
    TQ_LOG_INFO(*this) << "Thread terminating...";
}

}  // namespace tq
