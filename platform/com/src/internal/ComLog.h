#pragma once

// The log context of the communication stand-in ("COM"): its lines (the simulation channel
// opened, service instances offered and withdrawn) are the platform's log lines like any other.

#include <ara/log/logging.h>

namespace ara::com::internal {

inline ara::log::Logger& comLog() { return ara::log::CreateLogger("COM", "communication stand-in"); }

}  // namespace ara::com::internal
