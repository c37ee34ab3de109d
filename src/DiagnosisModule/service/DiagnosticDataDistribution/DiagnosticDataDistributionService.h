#pragma once

#include <tq/ServiceClient.h>
#include <tq/ServiceEvents.h>
#include <tq/TransactionId.h>

#include <ThreadSafety/Mutex.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace qev::diag {

/// The client of the platform's diagnostic data distribution service, without the platform:
/// whether the software component is coded, and the error and implausible state of each
/// method, which it reports through the client base's callbacks when they change (an error or
/// implausible state on every update).
///
/// Threads: any thread. codingMutex_ guards the coding flag and its callback, which is called
/// with it held; statesMutex_ guards the six states and is held while a state is reported, so
/// that reports keep the order of the states. Both callbacks only queue on their owner's queue
/// and take no lock of this client: the call-outs under these locks cannot deadlock.
class DiagnosticDataDistributionService : public tq::ServiceClient {
public:
    using SwcCodedCallback = std::function<void(bool)>;

    static constexpr tq::ServiceMethodId METHOD_ID__UNKNOWN = 0;
    static constexpr tq::ServiceMethodId METHOD_ID__GET_DIAGNOSTIC_DATA_VALUES = 1;
    static constexpr tq::ServiceMethodId METHOD_ID__DATA_VALUE_HASH = 2;
    static constexpr std::uint16_t SERVICE_ID = 0x8001;

    std::uint16_t getServiceId() const override { return SERVICE_ID; }

    /// True until an answer says otherwise; the life cycle never resets it.
    bool isSwcCoded() const;
    /// A changed flag is stored and handed to the callback.
    QEV_CALLS_OUT_UNDER_LOCK void setSwcCoded(bool coded);
    /// While running or stopped, the new callback gets the current flag at once.
    QEV_CALLS_OUT_UNDER_LOCK void setSwcCodedCallback(SwcCodedCallback callback);

    void resetDataStates(tq::ServiceImplausibleStatus implausible, tq::ServiceErrorStatus error);
    QEV_CALLS_OUT_UNDER_LOCK void updateErrorStatus(const tq::TransactionId& transactionId,
                                                    tq::ServiceErrorStatus status, tq::ServiceMethodId methodId);
    QEV_CALLS_OUT_UNDER_LOCK void updateImplausibleStatus(const tq::TransactionId& transactionId,
                                                          tq::ServiceImplausibleStatus status,
                                                          tq::ServiceMethodId methodId);
    /// 0, 1 and 2 for the three method ids; 0 for any other.
    static std::size_t mapMethodIdToArrayIndex(tq::ServiceMethodId methodId);

protected:
    std::atomic<tq::ServiceRequestId> nextRequestId_{0};

private:
    mutable qev::Mutex codingMutex_;
    SwcCodedCallback codedCallback_ QEV_GUARDED_BY(codingMutex_);
    bool coded_ QEV_GUARDED_BY(codingMutex_) = true;

    qev::Mutex statesMutex_;
    std::array<tq::ServiceImplausibleStatus, 3> implausibleStates_ QEV_GUARDED_BY(statesMutex_){};
    std::array<tq::ServiceErrorStatus, 3> errorStates_ QEV_GUARDED_BY(statesMutex_){};
};

}  // namespace qev::diag
