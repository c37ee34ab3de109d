#pragma once

#include "ConditionCheckerModule/clients/ClientState.h"
#include "ConditionCheckerModule/clients/PollingServiceBinding.h"
#include "ConditionCheckerModule/clients/impl/ServiceBinding.inl"

#include <algorithm>
#include <exception>

namespace qev::clients {

template <class Derived, class Rows>
PollingServiceBinding<Derived, Rows>::PollingServiceBinding()
    : lifeline_(std::make_shared<ClientLifeline<Derived>>(static_cast<Derived&>(*this))) {}

template <class Derived, class Rows>
PollingServiceBinding<Derived, Rows>::~PollingServiceBinding() {
    // No poll may run once the members go, and no time-out or answer may reach them.
    pollTimer_.detach();
    lifeline_->cut();
}

template <class Derived, class Rows>
bool PollingServiceBinding<Derived, Rows>::initialize() {
    if (this->getStatus() != NOT_INITIALIZED) {
        return false;
    }
    pollTimer_.setIntervalTimer(true, true);
    pollTimer_.setDuration(kPollPeriod);
    pollTimer_.setTimerCallback([this](unsigned int) { poll(); });
    return ServiceBinding<Derived, Rows>::initialize();
}

template <class Derived, class Rows>
bool PollingServiceBinding<Derived, Rows>::reinitialize() {
    if (this->getStatus() != STOPPED) {
        return false;
    }
    resetOpenRequest();
    return ServiceBinding<Derived, Rows>::reinitialize();
}

template <class Derived, class Rows>
bool PollingServiceBinding<Derived, Rows>::stop() {
    if (!ServiceBinding<Derived, Rows>::stop()) {
        return false;
    }
    // A list of handles reported before the search ended may have started the polling again.
    pollTimer_.stop();
    return true;
}

template <class Derived, class Rows>
bool PollingServiceBinding<Derived, Rows>::shutdown() {
    if (!ServiceBinding<Derived, Rows>::shutdown()) {
        return false;
    }
    resetOpenRequest();
    return true;
}

template <class Derived, class Rows>
void PollingServiceBinding<Derived, Rows>::setTimerManager(std::shared_ptr<tq::TimerManagerBase> manager) {
    pollTimer_.setTimerManager(manager);
    tq::ServiceClient::setTimerManager(std::move(manager));
}

template <class Derived, class Rows>
void PollingServiceBinding<Derived, Rows>::resetOpenRequest() {
    qev::MutexLock lock(requestMutex_);
    openRequests_.clear();
}

template <class Derived, class Rows>
void PollingServiceBinding<Derived, Rows>::connectFields() {
    qev::MutexLock lock(this->proxyMutex_);
    if (this->proxy_) {
        pollTimer_.start();
    }
}

template <class Derived, class Rows>
void PollingServiceBinding<Derived, Rows>::poll() {
    Field::requestGet(derived(), kPollTimeout, tq::TransactionId(tq::TransactionId::INVALID_ID),
                      [this](const tq::TransactionId&, std::shared_ptr<Records> records) {
                          if (records && !Field::update(derived(), *records)) {
                              TQ_LOG_VERBOSE(*this) << Field::kUnchanged;
                          }
                      });
}

template <class Derived, class Rows>
bool PollingServiceBinding<Derived, Rows>::requestGet(std::chrono::milliseconds timeout,
                                                      const tq::TransactionId& transactionId,
                                                      ServiceResponseCallback<Record> callback) {
    // Sent while request() holds the proxy mutex, so the proxy is read without it.
    const ServiceRequestFunction send = [this, transactionId](tq::ServiceRequestId requestId,
                                                              tq::ServiceMethodId methodId)
                                            QEV_REQUIRES(this->proxyMutex_) {
        return Field::of(*this->proxy_).Get().then([lifeline = lifeline_, methodId, requestId, transactionId](Answer answer) {
            lifeline->call([&](Derived& client) {
                Field::handleResponse(client, methodId, requestId, transactionId, std::move(answer));
            });
        });
    };
    return Field::request(derived(), send, Field::kMethodId, timeout, transactionId, std::move(callback));
}

template <class Derived, class Rows>
bool PollingServiceBinding<Derived, Rows>::request(const ServiceRequestFunction& function, tq::ServiceMethodId methodId,
                                                   std::chrono::milliseconds timeout,
                                                   const tq::TransactionId& transactionId,
                                                   ServiceResponseCallback<Record> callback) {
    qev::MutexLock proxyLock(this->proxyMutex_);
    if (!this->proxy_) {
        TQ_LOG_ERROR(*this) << Field::kProxyMissing;
        return false;
    }
    if (!function) {
        return false;
    }
    // Taken before the limit is tested: a refused request uses up its id. Wraps after 65535.
    const tq::ServiceRequestId requestId = requestCounter_.fetch_add(1);
    {
        qev::MutexLock lock(requestMutex_);
        if (openRequests_.size() >= kMaxOpenRequests) {
            TQ_LOG_WARN(*this) << Field::kTooManyRequests;
            return false;
        }
        openRequests_.push_back(OpenRequest{requestId, transactionId, std::move(callback), {}});
    }
    try {
        auto sent = function(requestId, methodId);
        qev::MutexLock lock(requestMutex_);
        const auto open = findLocked(requestId);
        if (open == openRequests_.end()) {
            TQ_LOG_VERBOSE(*this) << Field::kAlreadyProcessed << transactionId;
        } else {
            open->future = std::move(sent);
            this->requestTimer_.start(timeout, [lifeline = lifeline_, methodId, requestId, transactionId] {
                lifeline->call([&](Derived& client) { Field::handleTimeout(client, methodId, requestId, transactionId); });
            });
            TQ_LOG_DEBUG(*this) << Field::kRequestStarted << transactionId;
        }
    } catch (const std::exception& error) {
        // Neither an answer nor a time-out will come for it: it must not hold a place.
        dropOpenRequest(requestId);
        this->updateErrorStatus(transactionId, tq::ServiceErrorStatus::ERROR, methodId);
        TQ_LOG_ERROR(*this) << Field::kRequestError << transactionId << " : " << error.what();
        return false;
    } catch (...) {
        dropOpenRequest(requestId);
        throw;
    }
    return true;
}

template <class Derived, class Rows>
void PollingServiceBinding<Derived, Rows>::handleResponse(tq::ServiceMethodId methodId, tq::ServiceRequestId requestId,
                                                          const tq::TransactionId& transactionId, Answer answer) {
    qev::MutexLock lock(requestMutex_);
    const auto open = findLocked(requestId);
    if (open == openRequests_.end()) {
        TQ_LOG_WARN(*this) << Field::kResponseAfterTimeout << transactionId << " Response dropped!";
        return;
    }
    try {
        // Taken out also when nobody waits for the records: an answer that carries an error
        // is a failed request all the same.
        const auto elements = answer.get();
        if (open->callback) {
            auto records = std::make_shared<Records>();
            records->reserve(elements.size());
            for (const auto& element : elements) {
                records->push_back(Derived::mapToInternal(element));
            }
            open->callback(open->transactionId, std::move(records));
        }
        openRequests_.erase(open);
        this->updateErrorStatus(transactionId, tq::ServiceErrorStatus::NO_ERROR, methodId);
    } catch (const std::exception& error) {
        TQ_LOG_ERROR(*this) << Field::kResponseError << transactionId << " : " << error.what();
        const auto failed = findLocked(requestId);
        if (failed != openRequests_.end()) {
            openRequests_.erase(failed);
        }
        this->updateErrorStatus(transactionId, tq::ServiceErrorStatus::ERROR, methodId);
    }
}

template <class Derived, class Rows>
void PollingServiceBinding<Derived, Rows>::handleTimeout(tq::ServiceMethodId methodId, tq::ServiceRequestId requestId,
                                                         const tq::TransactionId& transactionId) {
    qev::MutexLock lock(requestMutex_);
    const auto open = findLocked(requestId);
    if (open == openRequests_.end()) {
        TQ_LOG_VERBOSE(*this) << Field::kNoTimeout << transactionId;
        return;
    }
    TQ_LOG_ERROR(*this) << Field::kTimeout << transactionId;
    openRequests_.erase(open);
    this->updateErrorStatus(transactionId, tq::ServiceErrorStatus::ERROR, methodId);
}

template <class Derived, class Rows>
typename PollingServiceBinding<Derived, Rows>::OpenRequests::iterator PollingServiceBinding<Derived, Rows>::findLocked(
    tq::ServiceRequestId requestId) {
    return std::find_if(openRequests_.begin(), openRequests_.end(),
                        [requestId](const OpenRequest& open) { return open.requestId == requestId; });
}

template <class Derived, class Rows>
void PollingServiceBinding<Derived, Rows>::dropOpenRequest(tq::ServiceRequestId requestId) {
    qev::MutexLock lock(requestMutex_);
    const auto open = findLocked(requestId);
    if (open != openRequests_.end()) {
        openRequests_.erase(open);
    }
}

}  // namespace qev::clients
