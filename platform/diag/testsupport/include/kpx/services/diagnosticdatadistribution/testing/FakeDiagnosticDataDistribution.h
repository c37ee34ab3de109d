#pragma once

// Test hook: plays the platform's DiagnosticDataDistribution service. While it exists its bus is
// the one proxies find; it offers and withdraws the service, publishes hash values and answers
// or fails the calls of getDiagnosticDataValues, each on the platform thread.

#include <kpx/services/diagnosticdatadistribution/internal/DiagnosticDataDistributionBus.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace kpx::services::diagnosticdatadistribution::testing {

class FakeDiagnosticDataDistribution final {
public:
    using Call = internal::DiagnosticDataDistributionBus::Call;

    FakeDiagnosticDataDistribution();
    /// Restores the bus installed before.
    ~FakeDiagnosticDataDistribution();
    FakeDiagnosticDataDistribution(const FakeDiagnosticDataDistribution&) = delete;
    FakeDiagnosticDataDistribution& operator=(const FakeDiagnosticDataDistribution&) = delete;

    void offer() { bus_->offer(ara::com::InstanceIdentifier("1")); }
    void withdraw() { bus_->withdraw(ara::com::InstanceIdentifier("1")); }

    /// Publishes a value whose only entry is the adaptation data's hash.
    void publishAdaptationHash(std::uint64_t hash);
    void publish(datatypes::DT_dataValuesHash value) { bus_->publish(std::move(value)); }

    /// Answers the oldest waiting call with these data bytes and the return type; false when
    /// no call waits.
    bool answer(std::vector<std::uint8_t> data, std::uint32_t diagReturnType = 0);
    bool fail(std::exception_ptr error) { return bus_->failOldest(std::move(error)); }

    std::vector<Call> calls() const { return bus_->calls(); }
    std::size_t unansweredCalls() const { return bus_->unansweredCalls(); }
    bool waitForCalls(std::size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const {
        return bus_->waitForCalls(count, deadline);
    }
    /// Waits until the platform thread has delivered everything queued.
    bool waitIdle(std::chrono::milliseconds deadline = std::chrono::seconds(10)) { return bus_->waitIdle(deadline); }

private:
    std::shared_ptr<internal::DiagnosticDataDistributionBus> bus_;
    std::shared_ptr<internal::DiagnosticDataDistributionBus> previous_;
};

}  // namespace kpx::services::diagnosticdatadistribution::testing
