/*
 * Gives the simulation socket path: ARA_SIM_SOCKET when set and non-empty, else a /tmp name
 * holding the real user id.
 */
#include <ara/com/simulation/SimulationSocketPath.h>

#include <cstdlib>
#include <unistd.h>

namespace ara::com::simulation {

std::string simulationSocketPath() {
    const char* configured = std::getenv("ARA_SIM_SOCKET");
    if (configured != nullptr && *configured != '\0') {
        return configured;
    }
    return "/tmp/qev-sim-" + std::to_string(::getuid()) + ".sock";
}

}  // namespace ara::com::simulation
