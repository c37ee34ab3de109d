#include "Util/DebugUtils.h"

namespace DebugUtils {

bool setThreadName(const std::string& /*name*/, const std::string& /*context*/)
{
  return true;
}

}  // namespace DebugUtils
