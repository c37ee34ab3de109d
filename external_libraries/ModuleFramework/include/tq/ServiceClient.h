#pragma once

#include <tq/DataTimer.h>
#include <tq/Service.h>
#include <tq/ServiceEvents.h>
#include <tq/StartAndForgetTimer.h>
#include <tq/TimerManagerBase.h>
#include <tq/TransactionId.h>

#include <atomic>
#include <functional>
#include <memory>

namespace tq {

/// Base of every client of a consumed service. It supervises the availability of the service
/// with an initial and a general time-out and reports availability, errors and implausible
/// data to its owner through three callbacks. The derived client decides when to start and
/// stop the supervision and what to report.
///
/// Threads: the owner sets the time-outs, the callbacks and the timer manager before it
/// starts the client. `timerExpired` runs on a pool worker; `fireTimeout`, `fireError` and
/// `fireImplausible` run on the derived client's threads (a communication thread), and each
/// callback runs on the thread of the call that reports. The timeout status is atomic, so a
/// kind is reported once however the two sides meet. No lock of the client is taken.
///
/// Lifetime: the supervision timer's callback reaches the client through the timer's weak
/// link, and the destructor waits for an expiry running on another thread. A derived client
/// whose `customTimeout` uses its own members calls `supervisionTimer_.detach()` first in its
/// destructor. Callbacks given to `requestTimer_` capture a weak reference to their client.
class ServiceClient : public Service {
public:
    using TimeoutCallback = std::function<void(const ServiceTimeoutEvent&)>;
    using ErrorCallback = std::function<void(const TransactionId&, const ServiceErrorEvent&)>;
    using ImplausibleCallback = std::function<void(const TransactionId&, const ServiceImplausibleEvent&)>;

    ServiceClient();
    explicit ServiceClient(std::shared_ptr<TimerManagerBase> manager);
    ~ServiceClient() override;

    /// Binds both timers to the manager; needed before the supervision starts.
    virtual void setTimerManager(std::shared_ptr<TimerManagerBase> manager);
    /// Milliseconds; each applies from the next start of the supervision.
    void setInitialServiceTimeout(unsigned int milliseconds) { initialServiceTimeout_ = milliseconds; }
    void setGeneralServiceTimeout(unsigned int milliseconds) { generalServiceTimeout_ = milliseconds; }
    void setTimeoutCallback(TimeoutCallback callback) { timeoutCallback_ = std::move(callback); }
    void setErrorCallback(ErrorCallback callback) { errorCallback_ = std::move(callback); }
    void setImplausibleCallback(ImplausibleCallback callback) { implausibleCallback_ = std::move(callback); }
    /// The last availability kind reported.
    ServiceTimeout getTimeoutStatus() const { return timeoutStatus_.load(); }

protected:
    /// Called when the supervision expires; false drops the report (the expiry came too late
    /// to matter). The base reports every expiry.
    virtual bool customTimeout(ServiceTimeout kind) { return true; }

    /// (Re)starts the supervision with the initial time-out, to report INITIAL_SERVICE_TIMEOUT.
    /// Throws std::runtime_error("TimerManager not set") without a manager.
    void startInitialTimeoutTimer();
    /// (Re)starts the supervision with the general time-out, to report GENERAL_SERVICE_TIMEOUT.
    void startGeneralTimeoutTimer();
    void stopTimeoutTimer() { supervisionTimer_.stop(); }

    /// Reports an availability change; a kind equal to the last one reported is dropped.
    void fireTimeout(ServiceTimeout kind);
    /// Reports every call; deciding whether a status is new is the derived client's business.
    void fireError(const TransactionId& transactionId, ServiceErrorStatus status, ServiceMethodId methodId);
    void fireImplausible(const TransactionId& transactionId, ServiceImplausibleStatus status, ServiceMethodId methodId);
    /// The supervision timer's callback: `customTimeout`, then `fireTimeout`.
    void timerExpired(unsigned int timerId, ServiceTimeout kind);

    DataTimer<ServiceTimeout> supervisionTimer_;
    /// For the derived clients' own time-outs of single requests.
    StartAndForgetTimer requestTimer_;
    std::shared_ptr<TimerManagerBase> timerManager_;
    unsigned int initialServiceTimeout_ = 0;
    unsigned int generalServiceTimeout_ = 0;
    TimeoutCallback timeoutCallback_;
    ErrorCallback errorCallback_;
    ImplausibleCallback implausibleCallback_;
    /// Derived clients set it back to NO_INFORMATION, without a report, when they reinitialise.
    std::atomic<ServiceTimeout> timeoutStatus_{ServiceTimeout::NO_INFORMATION};

private:
    void startSupervision(unsigned int milliseconds, ServiceTimeout kind);
};

}  // namespace tq
