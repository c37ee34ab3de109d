#pragma once

#include "DiagnosisModule/service/DiagnosticDataDistribution/DiagnosticDataDistributionService.h"

#include <kpx/services/diagnosticdatadistribution/DiagnosticDataDistributionProxy.h>
#include <ThreadSafety/Mutex.h>
#include <tq/ServiceRequest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace qev::diag {

/// The client of the platform's DiagnosticDataDistribution service: finds the service,
/// subscribes to its data hashes, and reads data identifier 0x0442 whenever the adaptation
/// data's hash changes; bit 1 of its first byte tells whether the software component is coded.
///
/// Threads: the life cycle on the diagnosis module's life-cycle threads; `foundService` and
/// `receivedDataValueHashs` on the platform's threads, `handleResponseGetDiagnosticDataValues`
/// on the thread that answers, `customTimeout` and `handleTimeoutGetDiagnosticDataValues` on
/// the timer's pool workers. Lock order: proxyMutex_ (a hash update holds it while it starts a
/// request, through the `…Locked` steps), then requestMutex_, then the base's mutexes.
/// proxyMutex_ guards the proxy and the find handle, requestMutex_ the open requests. Marked
/// call-outs: `foundService` reports the availability under proxyMutex_ and an answer's callback
/// runs under requestMutex_, so that neither can cross a time-out; what they call only takes
/// the base's and the hash mutex (later in the order) and queues on the diagnosis module. hashMutex_ guards the
/// stored hash values and is held for nothing else, so any of these paths may take it.
///
/// Lifetime: owned by a shared pointer; every platform handler, continuation and timer callback
/// holds a weak reference and does nothing once the client is gone.
class DiagnosticDataDistributionServiceAraImpl final
    : public DiagnosticDataDistributionService,
      public std::enable_shared_from_this<DiagnosticDataDistributionServiceAraImpl> {
public:
    using Proxy = kpx::services::diagnosticdatadistribution::proxy::DiagnosticDataDistributionProxy;
    using Output = kpx::services::diagnosticdatadistribution::proxy::methods::GetDiagnosticDataValues::Output;
    using ResponseCallback = std::function<void(const tq::TransactionId&, Output)>;

    /// The data identifier whose first byte carries the coding.
    static constexpr std::uint64_t DID_CODING = 0x0442;
    static constexpr std::uint8_t CODED_MASK = 0x02;
    static constexpr unsigned int REQUEST_TIMEOUT_MS = 10000;

    ~DiagnosticDataDistributionServiceAraImpl() override;

    bool initialize() override;
    bool reinitialize() override;
    bool start() override;
    bool stop() override;
    bool shutdown() override;

    virtual void subscribeToFields();
    virtual void unsubscribeToFields();
    virtual void requestGetDiagnosticDataValues(
        std::uint32_t argument, const kpx::services::diagnosticdatadistribution::datatypes::DT_ListOfIds& ids,
        unsigned int timeoutMs, const tq::TransactionId& transactionId, ResponseCallback callback)
        QEV_EXCLUDES(proxyMutex_);
    virtual void startFindService();
    virtual void stopFindService();
    QEV_CALLS_OUT_UNDER_LOCK virtual void foundService(const std::vector<Proxy::HandleType>& handles)
        QEV_EXCLUDES(proxyMutex_);
    virtual void receivedDataValueHashs() QEV_EXCLUDES(proxyMutex_);
    QEV_CALLS_OUT_UNDER_LOCK virtual void handleResponseGetDiagnosticDataValues(
        tq::ServiceRequestId requestId, const tq::TransactionId& transactionId, ara::core::Future<Output> answer);
    virtual void handleTimeoutGetDiagnosticDataValues(tq::ServiceRequestId requestId,
                                                      const tq::TransactionId& transactionId);
    virtual void receivedDataValues(
        std::uint64_t dataIdentifier,
        const kpx::services::diagnosticdatadistribution::datatypes::DT_DiagnosticValuesResultType& result);

    /// Reads the coding identifier. A read that does not give the coding (failed, refused,
    /// without data or unanswered) forgets the adaptation hash, so the next hash notification
    /// reads again even when it carries the same hash.
    void requestAdaptationData() QEV_EXCLUDES(proxyMutex_);
    /// Drops every open request without a report.
    void resetOpenRequest();

protected:
    /// An expiry while the service is there is not reported; otherwise the method states go to
    /// no information.
    bool customTimeout(tq::ServiceTimeout kind) override;

private:
    using OpenRequest = tq::ServiceRequest<ara::core::Future<void>, Output>;

    void requestLocked(std::uint32_t argument,
                       const kpx::services::diagnosticdatadistribution::datatypes::DT_ListOfIds& ids,
                       unsigned int timeoutMs, const tq::TransactionId& transactionId, ResponseCallback callback)
        QEV_REQUIRES(proxyMutex_);
    void requestAdaptationDataLocked() QEV_REQUIRES(proxyMutex_);
    /// Method states and availability back to no information, without a report.
    void resetStates();
    void handleAdaptationResponse(const tq::TransactionId& transactionId, const Output& output);
    /// Whether `hash` differs from the stored adaptation hash; stores it when it does.
    bool takeAdaptationHash(std::uint64_t hash);
    /// Every request of this client is the coding read: a failed one forgets the hash.
    void forgetAdaptationHash();
    std::vector<OpenRequest>::iterator findRequestLocked(tq::ServiceRequestId requestId) QEV_REQUIRES(requestMutex_);

    qev::Mutex proxyMutex_;
    std::optional<kpx::services::diagnosticdatadistribution::proxy::DiagnosticDataDistributionFindHandle> findHandle_
        QEV_GUARDED_BY(proxyMutex_);
    std::unique_ptr<Proxy> proxy_ QEV_GUARDED_BY(proxyMutex_);
    qev::Mutex hashMutex_;
    /// Entry 0 is the adaptation data's hash; empty after a failed coding read.
    std::vector<std::optional<std::uint64_t>> hashValues_ QEV_GUARDED_BY(hashMutex_);
    qev::Mutex requestMutex_;
    std::vector<OpenRequest> openRequests_ QEV_GUARDED_BY(requestMutex_);
};

}  // namespace qev::diag
