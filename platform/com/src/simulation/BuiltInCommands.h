#pragma once

// The command families of the communication stand-in itself, which the registry of
// SimulationCommands.h holds from its start.

#include <ara/com/simulation/SimulationCommands.h>

#include <vector>

namespace ara::com::simulation {

/// Reading and following the field `notifications` of the offered DiagnosticNotification
/// service (DiagnosticNotificationCommands.cpp).
std::vector<SimulationCommand> diagnosticNotificationCommands();

}  // namespace ara::com::simulation
