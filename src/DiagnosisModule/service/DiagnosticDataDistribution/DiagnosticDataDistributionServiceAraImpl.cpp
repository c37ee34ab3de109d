/*
 * Keeps a client of the platform's diagnostic data distribution service. The life cycle starts and
 * stops a service search, the first found instance becomes the proxy, and the proxy's hash field
 * is subscribed. A changed adaptation hash starts a read of the coding identifier. Each read is an
 * open request that stays until its answer, its time-out or a reset, whichever comes first, and
 * the answer's coded bit goes to the base's coding flag. Method states are reported on every hash
 * update, every answer, every failed read and every search time-out without a service.
 */
#include "DiagnosisModule/service/DiagnosticDataDistribution/DiagnosticDataDistributionServiceAraImpl.h"

#include "DiagnosisModule/service/ServiceLifecycle.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

namespace qev::diag {

using tq::log::LogLevel;
namespace datatypes = kpx::services::diagnosticdatadistribution::datatypes;

namespace {
/// The stored hash values; entry 0 is the adaptation data's.
constexpr std::size_t HASH_ENTRIES = 4;
constexpr std::size_t ADAPTATION_HASH = 0;
}  // namespace

// The destructor runs once no shared owner is left, so no handler can lock its weak reference any
// more; stopping the search still ends the platform's deliveries for this handle.
DiagnosticDataDistributionServiceAraImpl::~DiagnosticDataDistributionServiceAraImpl() {
    // customTimeout uses the proxy and its mutex, which go before the base's timer.
    supervisionTimer_.detach();
    if (findHandle_) {
        Proxy::StopFindService(*findHandle_);
    }
}

bool DiagnosticDataDistributionServiceAraImpl::initialize() {
    if (!ServiceLifecycle::initialize(status_)) {
        return false;
    }
    // States go back before the hash table is set up, and neither step reports anything.
    resetStates();
    qev::MutexLock lock(hashMutex_);
    // resize only adds missing entries, so hashes already stored survive a repeated initialize.
    hashValues_.resize(HASH_ENTRIES, std::uint64_t{0});
    return true;
}

void DiagnosticDataDistributionServiceAraImpl::resetStates() {
    resetDataStates(tq::ServiceImplausibleStatus::INITIAL_NO_INFORMATION, tq::ServiceErrorStatus::INITIAL_NO_INFORMATION);
    timeoutStatus_ = tq::ServiceTimeout::NO_INFORMATION;
}

bool DiagnosticDataDistributionServiceAraImpl::start() {
    if (!ServiceLifecycle::start(status_)) {
        return false;
    }
    // Start only begins the search with its initial time-out; the subscription follows once a
    // proxy is found.
    startFindService();
    return true;
}

bool DiagnosticDataDistributionServiceAraImpl::stop() {
    if (!ServiceLifecycle::stop(status_)) {
        return false;
    }
    // The timer goes first so that an expiry cannot report the method states while the
    // subscription and search are torn down; the proxy itself is kept.
    stopTimeoutTimer();
    unsubscribeToFields();
    stopFindService();
    return true;
}

bool DiagnosticDataDistributionServiceAraImpl::reinitialize() {
    if (!ServiceLifecycle::reinitialize(status_)) {
        return false;
    }
    // Open requests are dropped before the states go back, so an answer arriving later finds no
    // open request and is dropped.
    resetOpenRequest();
    resetStates();
    return true;
}

bool DiagnosticDataDistributionServiceAraImpl::shutdown() {
    if (!ServiceLifecycle::shutdown(status_)) {
        return false;
    }
    // Shutdown only drops the open requests; the states and stored hashes stay as they are.
    resetOpenRequest();
    return true;
}

void DiagnosticDataDistributionServiceAraImpl::startFindService() {
    // The initial time-out runs from before the search, so a search that never finds the service
    // ends in customTimeout reporting no information.
    startInitialTimeoutTimer();
    auto handle = Proxy::StartFindService(
        [client = weak_from_this()](ara::com::ServiceHandleContainer<Proxy::HandleType> handles) {
            if (auto self = client.lock()) {
                self->foundService(handles);
            }
        },
        ara::com::InstanceIdentifier("*"));
    // The handle is stored only after StartFindService returns, so the handler may already have
    // run; foundService never touches findHandle_, so that order does not matter to it.
    qev::MutexLock lock(proxyMutex_);
    findHandle_ = std::move(handle);
}

void DiagnosticDataDistributionServiceAraImpl::stopFindService() {
    // Stopping the timer first keeps an expiry from reporting after the search has ended.
    stopTimeoutTimer();
    qev::MutexLock lock(proxyMutex_);
    if (findHandle_) {
        Proxy::StopFindService(*findHandle_);
        findHandle_.reset();
    }
}

// Only the first non-empty list while no proxy exists creates one, from its first handle. Later
// non-empty lists keep the current proxy, and an empty list drops it and restarts the general
// time-out. Example: [A, B] with no proxy gives a proxy on A; then [B] changes nothing; then []
// leaves no proxy and a running timer.
void DiagnosticDataDistributionServiceAraImpl::foundService(const std::vector<Proxy::HandleType>& handles) {
    bool haveProxy = false;
    {
        qev::MutexLock lock(proxyMutex_);
        TQ_LOG_VERBOSE(*this) << "Service handles changed: DiagnosticDataDistribution";
        if (!proxy_ && !handles.empty()) {
            stopTimeoutTimer();
            fireTimeout(tq::ServiceTimeout::SERVICE_AVAILABLE);
            proxy_ = std::make_unique<Proxy>(handles.front());
        } else if (proxy_ && handles.empty()) {
            proxy_.reset();
            TQ_LOG_VERBOSE(*this) << "Service handles gone: DiagnosticDataDistribution";
            startGeneralTimeoutTimer();
        }
        haveProxy = proxy_ != nullptr;
    }
    // subscribeToFields takes proxyMutex_ itself, so it is called after the scope ends; it runs on
    // every delivery that leaves a proxy and returns early when already subscribed.
    if (haveProxy) {
        subscribeToFields();
    }
}

void DiagnosticDataDistributionServiceAraImpl::subscribeToFields() {
    qev::MutexLock lock(proxyMutex_);
    if (!proxy_ || proxy_->dataValuesHash.GetSubscriptionState() == ara::com::SubscriptionState::kSubscribed) {
        return;
    }
    // The handler is set before Subscribe so that the first sample after subscribing reaches it.
    proxy_->dataValuesHash.SetReceiveHandler([client = weak_from_this()] {
        if (auto self = client.lock()) {
            self->receivedDataValueHashs();
        }
    });
    // Subscribe's argument is the sample cache size: only the newest hash sample is kept.
    proxy_->dataValuesHash.Subscribe(1);
}

void DiagnosticDataDistributionServiceAraImpl::unsubscribeToFields() {
    qev::MutexLock lock(proxyMutex_);
    if (!proxy_) {
        return;
    }
    const auto state = proxy_->dataValuesHash.GetSubscriptionState();
    // A pending subscription is cancelled too, so it cannot complete after stop.
    if (state == ara::com::SubscriptionState::kSubscribed ||
        state == ara::com::SubscriptionState::kSubscriptionPending) {
        proxy_->dataValuesHash.Unsubscribe();
    }
}

bool DiagnosticDataDistributionServiceAraImpl::customTimeout(tq::ServiceTimeout kind) {
    // Other time-out kinds return true and take no action here.
    if (kind != tq::ServiceTimeout::INITIAL_SERVICE_TIMEOUT && kind != tq::ServiceTimeout::GENERAL_SERVICE_TIMEOUT) {
        return true;
    }
    qev::MutexLock lock(proxyMutex_);
    if (proxy_) {
        return false;
    }
    const tq::TransactionId none;
    // Method ids 0 to 2 in turn: all three error states go to no information first, then all three
    // implausible states, each through the base's reporting.
    for (tq::ServiceMethodId method = METHOD_ID__UNKNOWN; method <= METHOD_ID__DATA_VALUE_HASH; ++method) {
        updateErrorStatus(none, tq::ServiceErrorStatus::NO_INFORMATION, method);
    }
    for (tq::ServiceMethodId method = METHOD_ID__UNKNOWN; method <= METHOD_ID__DATA_VALUE_HASH; ++method) {
        updateImplausibleStatus(none, tq::ServiceImplausibleStatus::NO_INFORMATION, method);
    }
    return true;
}

void DiagnosticDataDistributionServiceAraImpl::receivedDataValueHashs() {
    const tq::TransactionId none;
    // proxyMutex_ is held for the whole update because a changed hash starts the read through
    // requestAdaptationDataLocked, which needs it.
    qev::MutexLock lock(proxyMutex_);
    try {
        if (!proxy_) {
            TQ_LOG_WARN(*this)
                << "Update discarded: DiagnosticDataDistribution/DataValuesHash received update  without a "
                   "valid proxy!";
            return;
        }
        TQ_LOG_DEBUG(*this) << "DiagnosticDataDistribution/DataValuesHash received update";
        auto& field = proxy_->dataValuesHash;
        // A false Update means no new sample, and nothing is reported.
        if (!field.Update()) {
            TQ_LOG_WARN(*this)
                << "Update discarded: DiagnosticDataDistribution/DataValuesHash received an empty update!";
            return;
        }
        if (field.GetSubscriptionState() != ara::com::SubscriptionState::kSubscribed) {
            TQ_LOG_WARN(*this)
                << "DiagnosticDataDistribution/DataValuesHash received update while not subscribed. Update will "
                   "be processed.";
        }
        const auto samples = field.GetCachedSamples();
        // A null first sample pointer is treated like no sample.
        if (samples.empty() || !samples.front()) {
            TQ_LOG_WARN(*this) << "Update discarded: DiagnosticDataDistribution/DataValuesHash received update but it "
                                  "contained invalid values! (Empty vector or null pointer)";
            return;
        }
        const datatypes::DT_dataValuesHash hashes = *samples.front();
        // The first entry whose data kind is set and equal to ADAPTATION is used; entries without
        // a data kind are skipped.
        const auto adaptation =
            std::find_if(hashes.begin(), hashes.end(), [](const datatypes::DT_dataValuesHash_struct& entry) {
                return entry.dataKind.has_value() && *entry.dataKind == datatypes::DT_dataKind::ADAPTATION;
            });
        if (adaptation == hashes.end()) {
            TQ_LOG_WARN(*this) << "DiagnosticDataDistribution/DataValuesHash no hash value for ADAPTATION found!";
            // A missing adaptation entry or hash only marks the hash method implausible; its error
            // state and the stored hash stay.
            updateImplausibleStatus(none, tq::ServiceImplausibleStatus::IMPLAUSIBLE, METHOD_ID__DATA_VALUE_HASH);
            return;
        }
        if (!adaptation->hashValue.has_value()) {
            TQ_LOG_WARN(*this)
                << "DiagnosticDataDistribution/DataValuesHash has no optional hash value for ADAPTATION set!";
            updateImplausibleStatus(none, tq::ServiceImplausibleStatus::IMPLAUSIBLE, METHOD_ID__DATA_VALUE_HASH);
            return;
        }
        // A changed hash starts the read before the states are reported; an unchanged one starts
        // nothing.
        if (takeAdaptationHash(*adaptation->hashValue)) {
            requestAdaptationDataLocked();
        } else {
            TQ_LOG_DEBUG(*this)
                << "Update discarded: DiagnosticDataDistribution/DataValuesHash/hashValue has not changed: "
                << *adaptation->hashValue;
        }
        // Both states are reported whether or not the hash changed.
        updateErrorStatus(none, tq::ServiceErrorStatus::NO_ERROR, METHOD_ID__DATA_VALUE_HASH);
        updateImplausibleStatus(none, tq::ServiceImplausibleStatus::NOT_IMPLAUSIBLE, METHOD_ID__DATA_VALUE_HASH);
    } catch (const std::system_error& error) {
        TQ_LOG_ERROR(*this) << "Caught system_error: " << error.what() << " File:" << __FILE__ << " Line:" << __LINE__;
    } catch (const std::exception& error) {
        TQ_LOG_ERROR(*this) << "Caught exception: " << error.what() << " File:" << __FILE__ << " Line:" << __LINE__;
    } catch (...) {
        TQ_LOG_ERROR(*this) << "Caught unknown error: File:" << __FILE__ << " Line:" << __LINE__;
    }
}

bool DiagnosticDataDistributionServiceAraImpl::takeAdaptationHash(std::uint64_t hash) {
    qev::MutexLock lock(hashMutex_);
    // Grows the table when called before initialize, so that index 0 exists.
    if (hashValues_.size() < HASH_ENTRIES) {
        hashValues_.resize(HASH_ENTRIES, std::uint64_t{0});
    }
    auto& stored = hashValues_[ADAPTATION_HASH];
    // An empty stored hash never equals a value. Example: stored 5 and hash 5 give false; stored 5
    // and hash 7 store 7 and give true; after a failed read the entry is empty, so hash 5 stores 5
    // and gives true.
    if (stored == hash) {
        return false;
    }
    stored = hash;
    return true;
}

void DiagnosticDataDistributionServiceAraImpl::forgetAdaptationHash() {
    qev::MutexLock lock(hashMutex_);
    // Before initialize the table may be empty, and nothing is forgotten then.
    if (hashValues_.size() > ADAPTATION_HASH) {
        hashValues_[ADAPTATION_HASH].reset();
    }
}

void DiagnosticDataDistributionServiceAraImpl::requestAdaptationData() {
    qev::MutexLock lock(proxyMutex_);
    requestAdaptationDataLocked();
}

void DiagnosticDataDistributionServiceAraImpl::requestAdaptationDataLocked() {
    // Argument 0, only the coding identifier, no transaction id, and the default time-out. The
    // callback captures this directly; it is only called from
    // handleResponseGetDiagnosticDataValues, which runs only once the weak reference has locked.
    requestLocked(0, {DID_CODING}, REQUEST_TIMEOUT_MS, tq::TransactionId{},
                  [this](const tq::TransactionId& transactionId, const Output& output) {
                      handleAdaptationResponse(transactionId, output);
                  });
}

std::vector<DiagnosticDataDistributionServiceAraImpl::OpenRequest>::iterator
DiagnosticDataDistributionServiceAraImpl::findRequestLocked(tq::ServiceRequestId requestId) {
    // A linear search; end() means the request was already answered, timed out or dropped.
    return std::find_if(openRequests_.begin(), openRequests_.end(),
                        [requestId](const OpenRequest& request) { return request.requestId == requestId; });
}

void DiagnosticDataDistributionServiceAraImpl::requestGetDiagnosticDataValues(
    std::uint32_t argument, const datatypes::DT_ListOfIds& ids, unsigned int timeoutMs,
    const tq::TransactionId& transactionId, ResponseCallback callback) {
    qev::MutexLock lock(proxyMutex_);
    requestLocked(argument, ids, timeoutMs, transactionId, std::move(callback));
}

void DiagnosticDataDistributionServiceAraImpl::requestLocked(std::uint32_t argument, const datatypes::DT_ListOfIds& ids,
                                                             unsigned int timeoutMs,
                                                             const tq::TransactionId& transactionId,
                                                             ResponseCallback callback) {
    // Without a proxy nothing is sent and no state is reported; forgetting the hash lets the next
    // notification try again.
    if (!proxy_) {
        TQ_LOG_ERROR(*this)
            << "Proxy not initialized. Request DiagnosticDataDistribution/GetDiagnosticDataValues dropped!";
        forgetAdaptationHash();
        return;
    }
    try {
        // The atomic post-increment gives each request its own id, even across threads.
        const tq::ServiceRequestId requestId = nextRequestId_++;
        {
            qev::MutexLock lock(requestMutex_);
            // The request is registered before the call, and requestMutex_ is released during the
            // call: a continuation that runs at once takes requestMutex_ and must find the
            // request.
            openRequests_.push_back(OpenRequest{requestId, transactionId, std::move(callback), {}});
        }
        auto continuation = proxy_->getDiagnosticDataValues(argument, ids)
                                .then([client = weak_from_this(), requestId, transactionId](ara::core::Future<Output> answer) {
                                    if (auto self = client.lock()) {
                                        self->handleResponseGetDiagnosticDataValues(requestId, transactionId,
                                                                                    std::move(answer));
                                    }
                                });
        // Not found means the continuation has already handled the answer, so no timer is started.
        qev::MutexLock lock(requestMutex_);
        const auto request = findRequestLocked(requestId);
        if (request == openRequests_.end()) {
            TQ_LOG_VERBOSE(*this) << "Request already processed, tid: " << transactionId;
            return;
        }
        // The continuation's future stays with the open request and goes with it.
        request->future = std::move(continuation);
        // The time-out starts only for a request that is still open; whichever of answer and
        // time-out takes the request first wins, and the other finds nothing.
        requestTimer_.start(std::chrono::milliseconds(timeoutMs), [client = weak_from_this(), requestId, transactionId] {
            if (auto self = client.lock()) {
                self->handleTimeoutGetDiagnosticDataValues(requestId, transactionId);
            }
        });
        TQ_LOG_DEBUG(*this) << "Request started: DiagnosticDataDistribution/GetDiagnosticDataValues, tid: "
                            << transactionId;
    } catch (const std::exception& error) {
        // A failed call is handled like a failed read: the hash is forgotten and the read's error
        // is reported.
        forgetAdaptationHash();
        updateErrorStatus(transactionId, tq::ServiceErrorStatus::ERROR, METHOD_ID__GET_DIAGNOSTIC_DATA_VALUES);
        TQ_LOG_ERROR(*this) << "Request error: DiagnosticDataDistribution/GetDiagnosticDataValues, tid: "
                            << transactionId << " : " << error.what();
    }
}

void DiagnosticDataDistributionServiceAraImpl::handleResponseGetDiagnosticDataValues(
    tq::ServiceRequestId requestId, const tq::TransactionId& transactionId, ara::core::Future<Output> answer) {
    qev::MutexLock lock(requestMutex_);
    auto request = findRequestLocked(requestId);
    if (request == openRequests_.end()) {
        TQ_LOG_WARN(*this) << "Response after timeout: DiagnosticDataDistribution/GetDiagnosticDataValues, tid: "
                           << transactionId << " Response dropped!";
        return;
    }
    try {
        // get() throws for a failed call, which the catch below handles.
        auto output = answer.get();
        // An answer that refuses the read is a failed call: its callback reports the error,
        // which stays until a read succeeds.
        const bool answered = output.diagReturnType == 0;
        if (request->callback) {
            request->callback(request->transactionId, std::move(output));
        }
        // The request is erased after the callback, which gets the transaction id stored with the
        // request.
        openRequests_.erase(request);
        if (answered) {
            updateErrorStatus(transactionId, tq::ServiceErrorStatus::NO_ERROR, METHOD_ID__GET_DIAGNOSTIC_DATA_VALUES);
        }
    } catch (const std::exception& error) {
        TQ_LOG_ERROR(*this) << "Response error: DiagnosticDataDistribution/GetDiagnosticDataValues, tid: "
                            << transactionId << " : " << error.what();
        // Looked up again, and removed only if it is still present.
        request = findRequestLocked(requestId);
        if (request != openRequests_.end()) {
            openRequests_.erase(request);
        }
        forgetAdaptationHash();
        updateErrorStatus(transactionId, tq::ServiceErrorStatus::ERROR, METHOD_ID__GET_DIAGNOSTIC_DATA_VALUES);
    }
}

void DiagnosticDataDistributionServiceAraImpl::handleTimeoutGetDiagnosticDataValues(
    tq::ServiceRequestId requestId, const tq::TransactionId& transactionId) {
    qev::MutexLock lock(requestMutex_);
    const auto request = findRequestLocked(requestId);
    // Not found means the answer came first.
    if (request == openRequests_.end()) {
        TQ_LOG_DEBUG(*this) << "No timeout: DiagnosticDataDistribution/GetDiagnosticDataValues, tid: " << transactionId;
        return;
    }
    TQ_LOG_ERROR(*this) << "Timeout: DiagnosticDataDistribution/GetDiagnosticDataValues, tid: " << transactionId;
    // Erasing sends a later answer into the after-timeout branch, where it is dropped.
    openRequests_.erase(request);
    forgetAdaptationHash();
    updateErrorStatus(transactionId, tq::ServiceErrorStatus::ERROR, METHOD_ID__GET_DIAGNOSTIC_DATA_VALUES);
}

void DiagnosticDataDistributionServiceAraImpl::handleAdaptationResponse(const tq::TransactionId& transactionId,
                                                                       const Output& output) {
    // A nonzero return type is a refusal: the hash is forgotten and the read's error is reported,
    // while the implausible state is left as it is.
    if (output.diagReturnType != 0) {
        TQ_LOG_WARN(*this) << "Result discarded: DiagnosticDataDistribution/getDiagnosticDataValues diagReturnType: "
                           << output.diagReturnType;
        forgetAdaptationHash();
        updateErrorStatus(transactionId, tq::ServiceErrorStatus::ERROR, METHOD_ID__GET_DIAGNOSTIC_DATA_VALUES);
        return;
    }
    // Any data makes the answer plausible; the error state is reported by the caller after this
    // returns.
    if (!output.result.dataValues.empty()) {
        updateImplausibleStatus(transactionId, tq::ServiceImplausibleStatus::NOT_IMPLAUSIBLE,
                                METHOD_ID__GET_DIAGNOSTIC_DATA_VALUES);
        receivedDataValues(DID_CODING, output.result);
        return;
    }
    // An empty result is implausible; the caller still reports no error, since the call itself
    // succeeded.
    TQ_LOG_WARN(*this) << "Result discarded: Result array for DID " << DID_CODING << " too short: " << 0;
    forgetAdaptationHash();
    updateImplausibleStatus(transactionId, tq::ServiceImplausibleStatus::IMPLAUSIBLE, METHOD_ID__GET_DIAGNOSTIC_DATA_VALUES);
}

void DiagnosticDataDistributionServiceAraImpl::receivedDataValues(std::uint64_t dataIdentifier,
                                                                  const datatypes::DT_DiagnosticValuesResultType& result) {
    // Only the coding identifier is handled.
    if (dataIdentifier != DID_CODING) {
        TQ_LOG_WARN(*this) << "Result discarded: Result received for unknown DID: " << dataIdentifier;
        return;
    }
    if (!result.dataValues.empty()) {
        // Example: a first value of 0x03 masks to 0x02, so coded; 0x01 masks to 0, so not coded.
        // setSwcCoded reports only a change.
        setSwcCoded((result.dataValues.front() & CODED_MASK) != 0);
    }
}

void DiagnosticDataDistributionServiceAraImpl::resetOpenRequest() {
    // The requests are swapped out under the lock and destroyed after it, so their callbacks and
    // futures are released without holding requestMutex_.
    std::vector<OpenRequest> dropped;
    {
        qev::MutexLock lock(requestMutex_);
        dropped.swap(openRequests_);
    }
}

}  // namespace qev::diag
