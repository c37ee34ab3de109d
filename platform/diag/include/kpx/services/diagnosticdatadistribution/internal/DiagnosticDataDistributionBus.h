#pragma once

// The stand-in's DiagnosticDataDistribution service: its offered instances, the find-service
// searches, the subscribers of the field dataValuesHash and the unanswered calls of
// getDiagnosticDataValues. One platform thread calls the search handlers, the receive handlers
// and the answers. A test installs a bus of its own through the fake (see testing/).
//
// Threads: every operation from any thread. mutex_ guards every member and is never held while
// a handler or a continuation runs.

#include <kpx/services/diagnosticdatadistribution/datatypes.h>

#include <ara/com/internal/FieldBinding.h>
#include <ara/com/internal/PlatformExecutor.h>
#include <ara/com/types.h>
#include <ara/core/future.h>
#include <ara/core/promise.h>

#include <ThreadSafety/Mutex.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kpx::services::diagnosticdatadistribution {

/// Output of the method getDiagnosticDataValues.
struct GetDiagnosticDataValuesOutput {
    datatypes::DT_DiagnosticValuesResultType result;
    std::uint32_t diagReturnType = 0;
};

namespace internal {

class DiagnosticDataDistributionBus final : public std::enable_shared_from_this<DiagnosticDataDistributionBus> {
public:
    using FoundHandler = std::function<void(std::vector<ara::com::InstanceIdentifier>)>;

    /// One call of getDiagnosticDataValues as it came.
    struct Call {
        std::uint32_t argument = 0;
        datatypes::DT_ListOfIds ids;
    };

    /// The installed bus, or else a process-wide one.
    static std::shared_ptr<DiagnosticDataDistributionBus> current();
    /// Makes a bus the current one (null restores the process-wide one); returns the one before.
    static std::shared_ptr<DiagnosticDataDistributionBus> install(std::shared_ptr<DiagnosticDataDistributionBus> bus);

    DiagnosticDataDistributionBus();
    ~DiagnosticDataDistributionBus();

    // --- discovery: the handler gets the matching offered instances, now and at every change ---
    std::uint64_t startFindService(const ara::com::InstanceIdentifier& instance, FoundHandler handler);
    /// Queued handler calls of the search are dropped.
    void stopFindService(std::uint64_t searchId);
    void offer(const ara::com::InstanceIdentifier& instance);
    void withdraw(const ara::com::InstanceIdentifier& instance);

    // --- the field: subscribed at once while an instance is offered, pending otherwise ---
    void subscribe(const std::shared_ptr<ara::com::internal::FieldBinding>& binding, std::size_t maxSamples);
    void unsubscribe(const std::shared_ptr<ara::com::internal::FieldBinding>& binding);
    void detach(const std::shared_ptr<ara::com::internal::FieldBinding>& binding);
    /// A new value: every subscribed field gets it through its receive handler.
    void publish(datatypes::DT_dataValuesHash value);

    // --- the method ---
    /// How calls are answered: kWait keeps each waiting for answerOldest or failOldest (at most
    /// MAX_WAITING; beyond that the oldest is given up, which its caller sees as a broken
    /// promise); kAnswer answers each with the set output and kFail fails each with the set
    /// error, on the platform thread.
    enum class Reply { kWait, kAnswer, kFail };
    static constexpr std::size_t MAX_WAITING = 64;

    ara::core::Future<GetDiagnosticDataValuesOutput> call(std::uint32_t argument, datatypes::DT_ListOfIds ids);
    /// How every later call is answered, and the calls waiting now (kWait leaves them waiting).
    void setReply(Reply reply, GetDiagnosticDataValuesOutput output = {}, std::exception_ptr error = nullptr);
    /// Answers or fails the oldest unanswered call on the platform thread; false when none waits.
    bool answerOldest(GetDiagnosticDataValuesOutput output);
    bool failOldest(std::exception_ptr error);
    std::vector<Call> calls() const;
    std::size_t unansweredCalls() const;
    bool waitForCalls(std::size_t count, std::chrono::milliseconds deadline) const;

    /// Waits until the platform thread has nothing to do; false at the deadline.
    bool waitIdle(std::chrono::milliseconds deadline);

private:
    struct Search {
        ara::com::InstanceIdentifier instance;
        FoundHandler handler;
    };
    struct Pending {
        std::shared_ptr<ara::core::Promise<GetDiagnosticDataValuesOutput>> promise;
    };

    std::vector<ara::com::InstanceIdentifier> matchingLocked(const ara::com::InstanceIdentifier& instance) const
        QEV_REQUIRES(mutex_);
    /// Answers or fails the promise on the platform thread as the reply says.
    void replyLocked(std::shared_ptr<ara::core::Promise<GetDiagnosticDataValuesOutput>> promise) QEV_REQUIRES(mutex_);
    /// Queues a call of the search's handler, which is dropped if the search ended meanwhile.
    void postSearchLocked(std::uint64_t searchId, std::vector<ara::com::InstanceIdentifier> found) QEV_REQUIRES(mutex_);
    void announceLocked() QEV_REQUIRES(mutex_);
    void deliverLocked(const std::shared_ptr<ara::com::internal::FieldBinding>& binding) QEV_REQUIRES(mutex_);

    ara::com::internal::PlatformExecutor events_{ara::com::internal::PlatformExecutor::Mode::kOwnThread};
    mutable qev::Mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<ara::com::InstanceIdentifier> offered_ QEV_GUARDED_BY(mutex_);
    std::uint64_t nextSearchId_ QEV_GUARDED_BY(mutex_) = 1;
    std::map<std::uint64_t, Search> searches_ QEV_GUARDED_BY(mutex_);
    std::vector<std::shared_ptr<ara::com::internal::FieldBinding>> bindings_ QEV_GUARDED_BY(mutex_);
    std::shared_ptr<const datatypes::DT_dataValuesHash> current_ QEV_GUARDED_BY(mutex_);
    std::vector<Call> calls_ QEV_GUARDED_BY(mutex_);
    std::vector<Pending> pending_ QEV_GUARDED_BY(mutex_);
    Reply reply_ QEV_GUARDED_BY(mutex_) = Reply::kWait;
    GetDiagnosticDataValuesOutput replyOutput_ QEV_GUARDED_BY(mutex_);
    std::exception_ptr replyError_ QEV_GUARDED_BY(mutex_);
};

}  // namespace internal
}  // namespace kpx::services::diagnosticdatadistribution
