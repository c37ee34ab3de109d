#pragma once

#include <string>

namespace ara::com::simulation {

/// Where the simulation channel listens: the platform setting ARA_SIM_SOCKET when it is set
/// and not empty, else /tmp/qev-sim-<uid>.sock for the user running the process. The engine and
/// the tools that talk to it find the same path this way.
std::string simulationSocketPath();

}  // namespace ara::com::simulation
