#pragma once

// Test hook: calls the offered diagnostic skeletons as the platform's diagnostic manager would
// (on the calling thread) and shows the monitor actions the monitors sent. A call to a service
// that is not offered returns nothing (std::nullopt).

#include <ara/core/future.h>
#include <ara/diag/types.h>
#include <kpx/services/diag/DataIdentifierSkeletons.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ara::diag::testing {

class DiagnosticManager final {
public:
    /// Forgets the monitor actions recorded so far.
    DiagnosticManager();

    bool isOffered(const std::string& service, const std::string& instance = "1") const;

    /// Read of a data identifier; throws what a failed answer holds.
    std::optional<kpx::services::diag::DataIdentifierReadOutput> read(const std::string& service,
                                                                      const std::string& instance = "1");
    /// true: the call succeeded, false: it failed.
    std::optional<bool> cancelRead(const std::string& service, const std::string& instance = "1");

    /// Waits for the routine's answer.
    std::optional<bool> startRoutine(std::uint16_t id1, std::uint8_t action1, std::uint16_t id2, std::uint8_t action2,
                                     std::uint16_t id3, std::uint8_t action3, const std::string& instance = "1");
    /// Starts the routine and leaves its answer to the caller.
    std::optional<ara::core::Future<void>> beginRoutineStart(std::uint16_t id1, std::uint8_t action1, std::uint16_t id2,
                                                             std::uint8_t action2, std::uint16_t id3,
                                                             std::uint8_t action3, const std::string& instance = "1");
    std::optional<bool> stopRoutine(const std::string& instance = "1");
    std::optional<bool> cancelRoutine(const std::string& instance = "1");
    std::optional<std::uint8_t> requestRoutineResults(const std::string& instance = "1");

    std::optional<bool> initMonitor(const std::string& instance, InitMonitorReason reason);
    /// The actions a monitor sent, oldest first, whether or not it was offered.
    std::vector<MonitorActionType> monitorActions(const std::string& instance) const;
    /// Every monitor's actions in the order they were sent: "<instance>:<action number>".
    std::vector<std::string> allMonitorActions() const;
    bool waitForMonitorActions(const std::string& instance, std::size_t count,
                               std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    void clearMonitorActions();
};

}  // namespace ara::diag::testing
