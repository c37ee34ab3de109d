/*
 * Reports the application's state to platform execution management, which only knows kRunning and
 * kTerminating.
 */
#include <tq/ApplicationStateControllerAraImpl.h>

namespace tq {

ara::exec::ApplicationState ApplicationStateControllerAraImpl::mapApplicationStateToAra(ApplicationState state) {
    return state == ApplicationState::SHUTTINGDOWN ? ara::exec::ApplicationState::kTerminating
                                                   : ara::exec::ApplicationState::kRunning;
}

bool ApplicationStateControllerAraImpl::reportApplicationState(ApplicationState state) {
    // INITIALIZING is never sent to the platform and counts as success.
    if (state == ApplicationState::INITIALIZING) {
        return true;
    }
    try {
        ara::exec::ApplicationClient client;
        return client.ReportApplicationState(mapApplicationStateToAra(state)) ==
               ara::exec::ApplicationReturnType::kSuccess;
    } catch (...) {
        return false;
    }
}

std::unique_ptr<ApplicationStateControllerBase> createApplicationStateController() {
    return std::make_unique<ApplicationStateControllerAraImpl>();
}

}  // namespace tq
