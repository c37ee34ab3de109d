#pragma once

// Stand-in of the platform's communication runtime object, which a process keeps alive
// for as long as it communicates. It records how it was made and, for as long as it lives,
// keeps the simulation channel open through which a tool outside the process plays the
// vehicle services (see simulation/SimulationProtocol.h; the socket path is the platform
// setting ARA_SIM_SOCKET, see simulation/SimulationSocketPath.h).

#include <memory>
#include <string>

namespace ara::com {

namespace simulation {
class SimulationChannel;
}

class Runtime final {
public:
    /// Opens the simulation channel and logs its path (log context "COM"); when it cannot,
    /// logs why as a warning and goes on without one. The process initialises its logging
    /// first, so that the line carries its application id.
    Runtime(bool flag, std::string applicationName);
    /// Closes the simulation channel and removes its socket file.
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    bool flag() const noexcept { return flag_; }
    const std::string& applicationName() const noexcept { return applicationName_; }

    /// The runtime object that currently exists, if any.
    static const Runtime* current() noexcept;

private:
    bool flag_;
    std::string applicationName_;
    std::unique_ptr<simulation::SimulationChannel> simulation_;
};

}  // namespace ara::com
