#pragma once

// A vehicle bus for tests. While it exists, every find-service search and proxy of the process
// uses it; it offers and withdraws service instances, publishes field samples (also null ones
// and signals without a sample), makes Subscribe, Unsubscribe, proxy construction and Get
// misbehave, and counts what proxies did (see FieldChannel for the per-field knobs).
//
// In manual-pump mode nothing happens on a platform thread until pump() runs the queued
// handler calls on the test's thread, so a test decides the order of everything. In
// platform-thread mode a find-service thread and an event thread call the handlers, as the
// real platform does.
//
// Create it before anything that starts a search or builds a proxy, and destroy it after
// those: Get requests it leaves unanswered are dropped unanswered.

#include <ara/com/internal/FieldChannel.h>
#include <ara/com/internal/LocalBus.h>

#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>

namespace ara::com::testing {

using internal::GetReply;

class FakeVehicleBus final {
public:
    enum class Threading { kManualPump, kPlatformThreads };

    explicit FakeVehicleBus(Threading threading = Threading::kManualPump);
    ~FakeVehicleBus();
    FakeVehicleBus(const FakeVehicleBus&) = delete;
    FakeVehicleBus& operator=(const FakeVehicleBus&) = delete;

    /// Services, fields and instances are named as the service interfaces name them
    /// ("CarBody", "hatchesAndTraps"); instances are "1" unless said otherwise.
    void offer(const std::string& service, const std::string& instance = "1");
    void withdraw(const std::string& service, const std::string& instance = "1");

    /// The field of an instance: publish samples, set faults and Get replies, read counters.
    internal::FieldChannel& field(const std::string& service, const std::string& field,
                                  const std::string& instance = "1");

    /// Proxy construction for the service throws the error (null: builds again).
    void failProxyConstruction(const std::string& service, std::exception_ptr error = injectedFault());
    std::size_t proxyConstructions(const std::string& service) const;

    /// Manual pump: runs the queued platform work on this thread; returns how many calls ran.
    std::size_t pump();
    /// Platform threads: waits until both are idle; false at the deadline.
    bool waitIdle(std::chrono::milliseconds deadline = std::chrono::seconds(10));

    /// Exceptions that handlers let out onto a platform thread.
    std::size_t escapedExceptions() const;
    /// Waits until count StopFindService calls wait for a running handler call.
    bool waitForStopsWaitingForHandler(std::size_t count = 1,
                                       std::chrono::milliseconds deadline = std::chrono::seconds(10));

    internal::LocalBus& bus() noexcept { return *bus_; }

    /// The error the fault setters use unless given another.
    static std::exception_ptr injectedFault() { return std::make_exception_ptr(std::runtime_error("injected fault")); }

private:
    std::shared_ptr<internal::LocalBus> bus_;
    std::shared_ptr<internal::LocalBus> previous_;
};

}  // namespace ara::com::testing
