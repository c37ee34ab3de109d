/*
 * Records every state reported through ApplicationClient in one process-wide list, and answers
 * with a behaviour tests choose: accept, refuse with kGeneralError, or throw. One mutex guards
 * both the list and the behaviour, so reports from any thread and the testing functions see them
 * together.
 */
#include <ara/exec/application_client.h>

#include <ThreadSafety/Mutex.h>

#include <stdexcept>

namespace ara::exec {
namespace {
qev::Mutex g_mutex;
std::vector<ApplicationState> g_states QEV_GUARDED_BY(g_mutex);
testing::ReportBehaviour g_behaviour QEV_GUARDED_BY(g_mutex) = testing::ReportBehaviour::kAccept;
}  // namespace

ApplicationReturnType ApplicationClient::ReportApplicationState(ApplicationState state) {
    qev::MutexLock lock(g_mutex);
    // The state is recorded before the behaviour is applied, so refused and thrown reports appear
    // in reportedStates too.
    g_states.push_back(state);
    switch (g_behaviour) {
        case testing::ReportBehaviour::kRefuse: return ApplicationReturnType::kGeneralError;
        case testing::ReportBehaviour::kThrow: throw std::runtime_error("execution management unreachable");
        case testing::ReportBehaviour::kAccept: break;
    }
    return ApplicationReturnType::kSuccess;
}

namespace testing {

std::vector<ApplicationState> reportedStates() {
    qev::MutexLock lock(g_mutex);
    // A copy is returned, so the caller can read it after the lock is released.
    return g_states;
}

void setReportBehaviour(ReportBehaviour behaviour) {
    qev::MutexLock lock(g_mutex);
    g_behaviour = behaviour;
}

void reset() {
    qev::MutexLock lock(g_mutex);
    g_states.clear();
    // reset also restores kAccept, so a kRefuse or kThrow set by one test does not carry into the
    // next.
    g_behaviour = ReportBehaviour::kAccept;
}

}  // namespace testing
}  // namespace ara::exec
