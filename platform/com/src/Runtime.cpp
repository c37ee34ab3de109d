/*
 * Builds the runtime that current() returns: the constructor tries to open a simulation channel at
 * the simulation socket path, serving a SimulationProtocol on the current LocalBus, and on failure
 * only logs a warning and runs without it. The newest runtime constructed becomes current; its
 * destruction clears that only if it is still current.
 */
#include <ara/com/runtime.h>

#include <ara/com/internal/LocalBus.h>
#include <ara/com/simulation/SimulationChannel.h>
#include <ara/com/simulation/SimulationProtocol.h>
#include <ara/com/simulation/SimulationSocketPath.h>

#include "internal/ComLog.h"

#include <atomic>
#include <exception>

namespace ara::com {
namespace {
std::atomic<const Runtime*> g_current{nullptr};
}

Runtime::Runtime(bool flag, std::string applicationName) : flag_(flag), applicationName_(std::move(applicationName)) {
    try {
        simulation_ = std::make_unique<simulation::SimulationChannel>(
            simulation::simulationSocketPath(),
            std::make_shared<simulation::SimulationProtocol>(internal::LocalBus::current()));
        internal::comLog().LogInfo() << "simulation channel listening on " << simulation_->path();
    } catch (const std::exception& error) {
        internal::comLog().LogWarn() << "no simulation channel: " << error.what();
    }
    g_current.store(this);
}

Runtime::~Runtime() {
    const Runtime* self = this;
    // The pointer is cleared only while it still points here, so destroying an older runtime after
    // a newer one was constructed leaves the newer one current.
    g_current.compare_exchange_strong(self, nullptr);
    simulation_.reset();
}

const Runtime* Runtime::current() noexcept { return g_current.load(); }

}  // namespace ara::com
