#pragma once

// The command families of the communication stand-in itself, which the registry of
// SimulationCommands.h holds from its start.

#include <ara/com/simulation/SimulationCommands.h>

#include <vector>

namespace ara::com::simulation {

/// Calling the methods of the offered TriggerNotification service and listening to its events
/// (TriggerNotificationCommands.cpp).
std::vector<Command> triggerNotificationCommands();
/// Reading and following the field `notifications` of the offered DiagnosticNotification
/// service (DiagnosticNotificationCommands.cpp).
std::vector<Command> diagnosticNotificationCommands();

}  // namespace ara::com::simulation
