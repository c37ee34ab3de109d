#pragma once

namespace ara::diag::internal {

/// Registers the simulation channel's commands that play the diagnostic manager (data
/// identifiers, routine 0x0318, monitor actions) and the DiagnosticDataDistribution service.
void registerDiagnosticSimulationCommands();

}  // namespace ara::diag::internal
