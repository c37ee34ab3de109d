#pragma once

#include "ConditionCheckerModule/clients/ClientLifeline.h"
#include "ConditionCheckerModule/clients/FieldList.h"
#include "ConditionCheckerModule/clients/ServiceBinding.h"
#include "ConditionCheckerModule/clients/ServiceResponseCallback.h"

#include <ara/core/future.h>
#include <tq/ServiceEvents.h>
#include <tq/ServiceRequest.h>
#include <tq/Timer.h>
#include <tq/TimerManagerBase.h>
#include <tq/TransactionId.h>

#include <ThreadSafety/Mutex.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qev::clients {

/// The field of a polling client; a polling client reads exactly one.
template <class Fields>
struct SoleField;
template <class Field>
struct SoleField<FieldList<Field>> {
    using type = Field;
};

/// Sends one request under the given request and method id and returns the future that is
/// ready once the answer has been handled.
using ServiceRequestFunction = std::function<ara::core::Future<void>(tq::ServiceRequestId, tq::ServiceMethodId)>;

/// The binding layer of a client that reads its one field with the field's Get method instead
/// of subscribing it. While a proxy exists a poll timer sends one Get every second. Each
/// request gets a 16-bit id and a place in the list of open requests (at most 30), and is given
/// up when no answer came within its time-out. Its outcome is filed as the field's error
/// status: an error answer, a request that could not be sent and a time-out each report ERROR,
/// the first answer after one of them NO_ERROR. An answer is converted record by record
/// (Derived::mapToInternal); the poll hands it to the field's update operation of the base,
/// which passes changed content to the consumer.
///
/// Threads: the poll runs on a timer-pool worker, answers on the platform's thread that
/// completes the Get (or on the polling thread when the answer is there at once), request
/// time-outs on pool workers, the life cycle on the condition checker's thread. Locks, always
/// in this order: the proxy mutex (a request's start, from the first check to the end), the
/// request mutex (the open requests; not while the Get is being sent, so an answer already
/// there is handled inside the send), a field's data mutex. The response callback, and with it
/// the consumer, runs with the request mutex held. Time-outs and answers reach the client
/// through its lifeline, so that one that comes after the client is gone does nothing.
template <class Derived, class Rows>
class PollingServiceBinding : public ServiceBinding<Derived, Rows> {
    using Field = typename SoleField<typename Rows::Fields>::type;
    using Record = typename Field::Record;

public:
    using Records = std::vector<Record>;
    /// What the field's Get returns: a future of the field's platform elements.
    using Answer = decltype(Field::of(std::declval<typename Rows::Proxy&>()).Get());

    static constexpr std::chrono::milliseconds kPollPeriod{1000};
    static constexpr std::chrono::milliseconds kPollTimeout{5000};
    static constexpr std::size_t kMaxOpenRequests = 30;

    PollingServiceBinding();
    ~PollingServiceBinding() override;

    /// Also sets the poll timer up (every second, relaxed).
    bool initialize() override;
    /// Also drops the open requests.
    bool reinitialize() override;
    /// Also stops the polling; open requests stay open and are still answered or time out.
    bool stop() override;
    /// Also drops the open requests.
    bool shutdown() override;
    /// Binds the poll timer, then the supervision and request timers.
    void setTimerManager(std::shared_ptr<tq::TimerManagerBase> manager) override;

    void startPolling() { pollTimer_.start(); }
    void stopPolling() { pollTimer_.stop(); }
    /// Drops every open request; their time-outs and late answers then find nothing.
    void resetOpenRequest();

protected:
    /// One Get of the field (requestGet<Field> of the derived binding).
    bool requestGet(std::chrono::milliseconds timeout, const tq::TransactionId& transactionId,
                    ServiceResponseCallback<Record> callback);
    /// Registers and sends one request and starts its time-out (request<Field>); false when it
    /// was refused (no proxy, no function, too many open) or failed to go out.
    bool request(const ServiceRequestFunction& function, tq::ServiceMethodId methodId,
                 std::chrono::milliseconds timeout, const tq::TransactionId& transactionId,
                 ServiceResponseCallback<Record> callback);
    /// Completes the open request of that id with the answer (handleResponse<Field>). Calls the
    /// request's callback under the request mutex, so that a time-out cannot cross it: the
    /// callback (the poll's) only stores the records and hands them to the consumer, which
    /// posts to the condition checker's queue; none of them takes the proxy or request mutex.
    QEV_CALLS_OUT_UNDER_LOCK void handleResponse(tq::ServiceMethodId methodId, tq::ServiceRequestId requestId,
                        const tq::TransactionId& transactionId, Answer answer);
    /// Gives up the open request of that id (handleTimeout<Field>).
    void handleTimeout(tq::ServiceMethodId methodId, tq::ServiceRequestId requestId,
                       const tq::TransactionId& transactionId);

private:
    friend class ServiceBinding<Derived, Rows>;
    using OpenRequest = tq::ServiceRequest<ara::core::Future<void>, std::shared_ptr<Records>>;
    using OpenRequests = std::vector<OpenRequest>;

    Derived& derived() { return static_cast<Derived&>(*this); }
    /// A found service is polled, also one whose proxy was kept over a stop and start.
    void connectFields();
    void disconnectFields() { pollTimer_.stop(); }
    /// With the proxy mutex held: no proxy, nothing to poll.
    void proxyDroppedLocked() { pollTimer_.stop(); }
    void poll();
    typename OpenRequests::iterator findLocked(tq::ServiceRequestId requestId) QEV_REQUIRES(requestMutex_);
    void dropOpenRequest(tq::ServiceRequestId requestId);

    std::atomic<tq::ServiceRequestId> requestCounter_{0};
    qev::Mutex requestMutex_;
    OpenRequests openRequests_ QEV_GUARDED_BY(requestMutex_);
    std::shared_ptr<ClientLifeline<Derived>> lifeline_;
    tq::Timer pollTimer_;
};

}  // namespace qev::clients
