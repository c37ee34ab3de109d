/*
 * Drives offered diagnostic skeletons for tests, on the calling thread. Each call looks up the
 * skeleton offered under a service name and instance in OfferRegistry, casts it to the expected
 * skeleton class and invokes one method on it. A missing offer yields std::nullopt. Futures
 * without a value are reduced to true or false, while read and requestRoutineResults block on
 * get(), so a failed answer's exception reaches the caller. Monitor actions live in the registry
 * rather than in the manager, so every DiagnosticManager sees the same record.
 */
#include <ara/diag/DiagnosticMonitorSkeleton.h>
#include <ara/diag/internal/OfferRegistry.h>
#include <ara/diag/testing/DiagnosticManager.h>
#include <kpx/services/diag/RoutineService_OrvantaWarnIDTrigger.h>

#include <stdexcept>

namespace ara::diag::testing {

using internal::OfferRegistry;
using kpx::services::diag::DataIdentifierReadOutput;
using kpx::services::diag::DataIdentifierSkeletonBase;
using RoutineSkeleton = kpx::services::diag::r_0318::skeleton::RoutineService_OrvantaWarnIDTriggerSkeleton;
using RoutineInterface = kpx::services::diag::r_0318::RoutineService_OrvantaWarnIDTrigger;

namespace {

/// Calls `call` with the offered skeleton of type S; nullopt when none is offered.
template <class S, class Call>
auto callOffered(const std::string& service, const std::string& instance, Call call)
    -> std::optional<decltype(call(std::declval<S&>()))> {
    // result stays empty unless withOffered invokes the callback, which is how "not offered"
    // becomes std::nullopt for every caller.
    std::optional<decltype(call(std::declval<S&>()))> result;
    OfferRegistry::instance().withOffered(service, instance, [&](internal::SkeletonBase& skeleton) {
        // The service name and instance do not fix the C++ class. A skeleton offered under this
        // name but of another class is treated as a setup error and throws logic_error, instead of
        // looking like "not offered".
        auto* typed = dynamic_cast<S*>(&skeleton);
        if (typed == nullptr) {
            throw std::logic_error("offered service is of another kind: " + service);
        }
        // The call runs inside the registry's callback, before callOffered returns, so the lambdas
        // below may capture their arguments by reference.
        result = call(*typed);
    });
    return result;
}

/// Whether a future without value holds success.
bool succeeded(ara::core::Future<void> future) {
    // get() waits for the future. Any exception it rethrows counts as failure whatever its type,
    // and its detail is dropped.
    try {
        future.get();
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

// The recorded actions are held globally in OfferRegistry, so each new manager starts from an
// empty record and drops actions sent before it was made.
DiagnosticManager::DiagnosticManager() { clearMonitorActions(); }

bool DiagnosticManager::isOffered(const std::string& service, const std::string& instance) const {
    return OfferRegistry::instance().isOffered(service, instance);
}

std::optional<DataIdentifierReadOutput> DiagnosticManager::read(const std::string& service,
                                                                const std::string& instance) {
    // get() is taken inside the callback, so a failed read throws out of read() instead of
    // becoming false.
    return callOffered<DataIdentifierSkeletonBase>(
        service, instance, [](DataIdentifierSkeletonBase& did) { return did.Read({}).get(); });
}

std::optional<bool> DiagnosticManager::cancelRead(const std::string& service, const std::string& instance) {
    return callOffered<DataIdentifierSkeletonBase>(
        service, instance, [](DataIdentifierSkeletonBase& did) { return succeeded(did.Cancel({})); });
}

std::optional<bool> DiagnosticManager::startRoutine(std::uint16_t id1, std::uint8_t action1, std::uint16_t id2,
                                                    std::uint8_t action2, std::uint16_t id3, std::uint8_t action3,
                                                    const std::string& instance) {
    // The routine is always looked up under RoutineInterface::kServiceName; only the instance
    // varies.
    return callOffered<RoutineSkeleton>(RoutineInterface::kServiceName, instance, [&](RoutineSkeleton& routine) {
        return succeeded(routine.Start({}, id1, action1, id2, action2, id3, action3));
    });
}

std::optional<ara::core::Future<void>> DiagnosticManager::beginRoutineStart(std::uint16_t id1, std::uint8_t action1,
                                                                           std::uint16_t id2, std::uint8_t action2,
                                                                           std::uint16_t id3, std::uint8_t action3,
                                                                           const std::string& instance) {
    // Unlike startRoutine, the future is returned unwaited, so a test can complete the routine
    // later and inspect the outcome itself.
    return callOffered<RoutineSkeleton>(RoutineInterface::kServiceName, instance, [&](RoutineSkeleton& routine) {
        return routine.Start({}, id1, action1, id2, action2, id3, action3);
    });
}

std::optional<bool> DiagnosticManager::stopRoutine(const std::string& instance) {
    return callOffered<RoutineSkeleton>(RoutineInterface::kServiceName, instance,
                                        [](RoutineSkeleton& routine) { return succeeded(routine.Stop({})); });
}

std::optional<bool> DiagnosticManager::cancelRoutine(const std::string& instance) {
    return callOffered<RoutineSkeleton>(RoutineInterface::kServiceName, instance,
                                        [](RoutineSkeleton& routine) { return succeeded(routine.Cancel({})); });
}

std::optional<std::uint8_t> DiagnosticManager::requestRoutineResults(const std::string& instance) {
    return callOffered<RoutineSkeleton>(RoutineInterface::kServiceName, instance, [](RoutineSkeleton& routine) {
        // Only routineStatus is kept from the results. get() waits for the results and rethrows a
        // failure.
        return routine.RequestResults({}).get().routineStatus;
    });
}

std::optional<bool> DiagnosticManager::initMonitor(const std::string& instance, InitMonitorReason reason) {
    using Monitor = skeleton::DiagnosticMonitorSkeleton;
    // The monitor's future is reduced to true or false. A monitor that is not offered gives
    // nullopt, as the skeleton test expects.
    return callOffered<Monitor>(Monitor::kServiceName, instance,
                                [reason](Monitor& monitor) { return succeeded(monitor.InitMonitor(reason)); });
}

std::vector<MonitorActionType> DiagnosticManager::monitorActions(const std::string& instance) const {
    return OfferRegistry::instance().monitorActions(instance);
}

std::vector<std::string> DiagnosticManager::allMonitorActions() const {
    std::vector<std::string> actions;
    for (const auto& [instance, action] : OfferRegistry::instance().allMonitorActions()) {
        // The cast to int makes to_string print the enum's number. For example, instance "8499712"
        // with an action of value 1 gives "8499712:1".
        actions.push_back(instance + ":" + std::to_string(static_cast<int>(action)));
    }
    return actions;
}

bool DiagnosticManager::waitForMonitorActions(const std::string& instance, std::size_t count,
                                              std::chrono::milliseconds deadline) const {
    // The waiting and its result come from the registry, up to the given deadline.
    return OfferRegistry::instance().waitForMonitorActions(instance, count, deadline);
}

// This clears the shared registry, so it also empties what any other manager sees.
void DiagnosticManager::clearMonitorActions() { OfferRegistry::instance().clearMonitorActions(); }

}  // namespace ara::diag::testing
