/*
 * Gives a test its own LocalBus for the life of the object. The constructor creates one with the
 * chosen threading and installs it, keeping whatever bus was installed before. The destructor puts
 * that earlier bus back. Every other method forwards to the owned bus, so offers, field channels,
 * proxy construction faults, pumping and waiting all act on this bus alone.
 */
#include <ara/com/testing/FakeVehicleBus.h>

#include <utility>

namespace ara::com::testing {

// Threading::kManualPump maps to LocalBus's manual pump; any other value gets platform threads.
FakeVehicleBus::FakeVehicleBus(Threading threading)
    : bus_(internal::LocalBus::create(threading == Threading::kManualPump
                                          ? internal::LocalBus::Threading::kManualPump
                                          : internal::LocalBus::Threading::kPlatformThreads)),
      previous_(internal::LocalBus::install(bus_)) {}

FakeVehicleBus::~FakeVehicleBus() {
    // The earlier bus is reinstalled first, so the installed bus is never the one being shut down.
    internal::LocalBus::install(std::move(previous_));
    bus_->shutdown();
}

void FakeVehicleBus::offer(const std::string& service, const std::string& instance) {
    bus_->offer(service, InstanceIdentifier(instance));
}

void FakeVehicleBus::withdraw(const std::string& service, const std::string& instance) {
    bus_->withdraw(service, InstanceIdentifier(instance));
}

internal::FieldChannel& FakeVehicleBus::field(const std::string& service, const std::string& field,
                                              const std::string& instance) {
    // The bus keeps every channel for its whole life.
    return *bus_->field(service, InstanceIdentifier(instance), field);
}

void FakeVehicleBus::failProxyConstruction(const std::string& service, std::exception_ptr error) {
    bus_->failProxyConstruction(service, std::move(error));
}

std::size_t FakeVehicleBus::proxyConstructions(const std::string& service) const {
    return bus_->proxyConstructions(service);
}

std::size_t FakeVehicleBus::pump() { return bus_->pump(); }

bool FakeVehicleBus::waitIdle(std::chrono::milliseconds deadline) { return bus_->waitIdle(deadline); }

std::size_t FakeVehicleBus::escapedExceptions() const { return bus_->escapedExceptions(); }

bool FakeVehicleBus::waitForStopsWaitingForHandler(std::size_t count, std::chrono::milliseconds deadline) {
    return bus_->waitForStopsWaitingForHandler(count, deadline);
}

}  // namespace ara::com::testing
