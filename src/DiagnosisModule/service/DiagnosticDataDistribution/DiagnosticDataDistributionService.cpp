/*
 * Holds the software component's coding flag and, for each service method, the last error and
 * implausible status passed on, so that repeated statuses are filtered out before they are fired.
 * The coding flag and its callback sit under codingMutex_ and the two status arrays under
 * statesMutex_, so coding calls and status updates do not block each other. resetDataStates seeds
 * every slot; updateErrorStatus and updateImplausibleStatus then compare each new status with its
 * slot and fire only when isReported allows it.
 */
#include "DiagnosisModule/service/DiagnosticDataDistribution/DiagnosticDataDistributionService.h"

#include "DiagnosisModule/service/ServiceLifecycle.h"

namespace qev::diag {

namespace {

/// Whether a new status is reported: an active one (2) always, another one on a change, except
/// that "no error" after "initial, no information" leaves the initial state as it is.
template <typename S>
bool isReported(S current, S next) {
    constexpr auto ACTIVE = static_cast<S>(2);
    constexpr auto INITIAL = static_cast<S>(0);
    constexpr auto CLEARED = static_cast<S>(3);
    // Traced: current 1, next 1 is dropped; current 2, next 2 is fired again; current 0, next 3 is
    // dropped and the slot stays 0.
    if (next == current && next != ACTIVE) {
        return false;
    }
    return !(current == INITIAL && next == CLEARED);
}

}  // namespace

bool DiagnosticDataDistributionService::isSwcCoded() const {
    qev::MutexLock lock(codingMutex_);
    return coded_;
}

void DiagnosticDataDistributionService::setSwcCoded(bool coded) {
    qev::MutexLock lock(codingMutex_);
    if (coded == coded_) {
        return;
    }
    coded_ = coded;
    // The callback runs only on a real change, and it runs while codingMutex_ is still held.
    if (codedCallback_) {
        codedCallback_(coded_);
    }
}

void DiagnosticDataDistributionService::setSwcCodedCallback(SwcCodedCallback callback) {
    qev::MutexLock lock(codingMutex_);
    codedCallback_ = std::move(callback);
    const auto status = getStatus();
    // A callback installed once the service is running or stopped learns the current flag at once.
    if ((status == ServiceLifecycle::RUNNING || status == ServiceLifecycle::STOPPED) && codedCallback_) {
        codedCallback_(coded_);
    }
}

void DiagnosticDataDistributionService::resetDataStates(tq::ServiceImplausibleStatus implausible,
                                                        tq::ServiceErrorStatus error) {
    qev::MutexLock lock(statesMutex_);
    implausibleStates_.fill(implausible);
    errorStates_.fill(error);
}

void DiagnosticDataDistributionService::updateErrorStatus(const tq::TransactionId& transactionId,
                                                          tq::ServiceErrorStatus status, tq::ServiceMethodId methodId) {
    qev::MutexLock lock(statesMutex_);
    auto& current = errorStates_[mapMethodIdToArrayIndex(methodId)];
    if (!isReported(current, status)) {
        return;
    }
    current = status;
    fireError(transactionId, status, methodId);
}

void DiagnosticDataDistributionService::updateImplausibleStatus(const tq::TransactionId& transactionId,
                                                                tq::ServiceImplausibleStatus status,
                                                                tq::ServiceMethodId methodId) {
    qev::MutexLock lock(statesMutex_);
    auto& current = implausibleStates_[mapMethodIdToArrayIndex(methodId)];
    if (!isReported(current, status)) {
        return;
    }
    current = status;
    fireImplausible(transactionId, status, methodId);
}

std::size_t DiagnosticDataDistributionService::mapMethodIdToArrayIndex(tq::ServiceMethodId methodId) {
    // Every id above METHOD_ID__DATA_VALUE_HASH is folded onto slot 0 and shares that slot's
    // state.
    return methodId <= METHOD_ID__DATA_VALUE_HASH ? methodId : 0;
}

}  // namespace qev::diag
