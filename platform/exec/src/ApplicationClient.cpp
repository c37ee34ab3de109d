#include <ara/exec/application_client.h>

#include <mutex>
#include <stdexcept>

namespace ara::exec {
namespace {
std::mutex g_mutex;
std::vector<ApplicationState> g_states;
testing::ReportBehaviour g_behaviour = testing::ReportBehaviour::kAccept;
}  // namespace

ApplicationReturnType ApplicationClient::ReportApplicationState(ApplicationState state) {
    std::lock_guard<std::mutex> lock(g_mutex);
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
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_states;
}

void setReportBehaviour(ReportBehaviour behaviour) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_behaviour = behaviour;
}

void reset() {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_states.clear();
    g_behaviour = ReportBehaviour::kAccept;
}

}  // namespace testing
}  // namespace ara::exec
