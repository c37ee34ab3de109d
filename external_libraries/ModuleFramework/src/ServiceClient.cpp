/*
 * Carries a service client's supervision and event reporting. One supervision timer runs either
 * the initial or the general service timeout and carries that kind as its data. On expiry,
 * timerExpired asks customTimeout and may call fireTimeout. fireTimeout, fireError and
 * fireImplausible add the service id, server address and port to an event and pass it to the
 * registered callback, if there is one.
 */
#include <tq/ServiceClient.h>

namespace tq {

// A client made without a timer manager gets one later through setTimerManager.
ServiceClient::ServiceClient() : ServiceClient(nullptr) {}

ServiceClient::ServiceClient(std::shared_ptr<TimerManagerBase> manager)
    : supervisionTimer_(manager, 0, false), requestTimer_(manager), timerManager_(std::move(manager)) {
    // The timer is a member: its link ends before the client does (see the destructor).
    supervisionTimer_.setTimerCallback([this](unsigned int timerId, ServiceTimeout kind) { timerExpired(timerId, kind); });
}

ServiceClient::~ServiceClient() {
    // An expiry running on a worker still uses the callbacks, which go before the timer.
    supervisionTimer_.detach();
}

void ServiceClient::setTimerManager(std::shared_ptr<TimerManagerBase> manager) {
    timerManager_ = std::move(manager);
    // Both timers get the new manager, so supervision and requests use the same one.
    supervisionTimer_.setTimerManager(timerManager_);
    requestTimer_.setTimerManager(timerManager_);
}

void ServiceClient::startInitialTimeoutTimer() {
    startSupervision(initialServiceTimeout_, ServiceTimeout::INITIAL_SERVICE_TIMEOUT);
}

void ServiceClient::startGeneralTimeoutTimer() {
    startSupervision(generalServiceTimeout_, ServiceTimeout::GENERAL_SERVICE_TIMEOUT);
}

void ServiceClient::startSupervision(unsigned int milliseconds, ServiceTimeout kind) {
    // The timer is stopped before its duration and kind change, so a running supervision restarts
    // with the new values.
    supervisionTimer_.stop();
    supervisionTimer_.setDuration(milliseconds);
    supervisionTimer_.setData(kind);
    supervisionTimer_.start();
}

void ServiceClient::fireTimeout(ServiceTimeout kind) {
    // exchange records the kind and returns the previous one, so a second timeout of the same kind
    // is reported only after the status has changed in between; for example, GENERAL followed by
    // GENERAL gives a single event.
    if (timeoutStatus_.exchange(kind) == kind) {
        return;
    }
    if (timeoutCallback_) {
        timeoutCallback_(ServiceTimeoutEvent{kind, getServiceId(), getServiceServerIpAddress(), getServiceServerPort()});
    }
}

void ServiceClient::fireError(const TransactionId& transactionId, ServiceErrorStatus status, ServiceMethodId methodId) {
    if (errorCallback_) {
        errorCallback_(transactionId, ServiceErrorEvent{status, getServiceId(), methodId, getServiceServerIpAddress(),
                                                        getServiceServerPort()});
    }
}

void ServiceClient::fireImplausible(const TransactionId& transactionId, ServiceImplausibleStatus status,
                                    ServiceMethodId methodId) {
    if (implausibleCallback_) {
        implausibleCallback_(transactionId, ServiceImplausibleEvent{status, getServiceId(), methodId,
                                                                    getServiceServerIpAddress(), getServiceServerPort()});
    }
}

void ServiceClient::timerExpired(unsigned int timerId, ServiceTimeout kind) {
    // A timeout is fired only when customTimeout accepts the kind.
    if (customTimeout(kind)) {
        fireTimeout(kind);
    }
}

}  // namespace tq
