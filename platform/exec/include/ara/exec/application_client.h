#pragma once

// Stand-in of the platform's execution-management client. Reports are recorded so that
// tests (and the engine's own end-to-end tests) can see which states were reported.

#include <cstdint>
#include <vector>

namespace ara::exec {

enum class ApplicationState : std::uint8_t { kRunning = 0, kTerminating = 1 };

enum class ApplicationReturnType : std::uint8_t { kSuccess = 0, kGeneralError = 1 };

class ApplicationClient final {
public:
    ApplicationClient() = default;
    ApplicationReturnType ReportApplicationState(ApplicationState state);
};

namespace testing {

enum class ReportBehaviour : std::uint8_t { kAccept, kRefuse, kThrow };

/// States reported so far (also the refused ones), in order.
std::vector<ApplicationState> reportedStates();
void setReportBehaviour(ReportBehaviour behaviour);
void reset();

}  // namespace testing
}  // namespace ara::exec
