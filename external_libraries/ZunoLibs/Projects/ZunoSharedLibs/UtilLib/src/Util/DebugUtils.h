#pragma once

#include <string>

namespace DebugUtils {

/// Names the calling thread by its role. Thread names are left as the system made them; the
/// operation always succeeds.
bool setThreadName(const std::string& name, const std::string& context);

}  // namespace DebugUtils
