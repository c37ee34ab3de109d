#pragma once

#include <cstdint>
#include <memory>

namespace tq {

enum class ApplicationState : std::uint8_t { INITIALIZING = 0, RUNNING = 1, SHUTTINGDOWN = 2 };

/// Tells the platform's execution management when the process is up and going down.
class ApplicationStateControllerBase {
public:
    virtual ~ApplicationStateControllerBase() = default;
    virtual bool reportApplicationState(ApplicationState state) = 0;
};

/// The controller that reports the process's state to the platform.
std::unique_ptr<ApplicationStateControllerBase> createApplicationStateController();

}  // namespace tq
