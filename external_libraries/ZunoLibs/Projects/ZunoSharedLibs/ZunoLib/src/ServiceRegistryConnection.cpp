#include "ServiceRegistryConnection.h"

namespace Zuno {

const std::string ServiceRegistryConnection::ADDRESS = "::1";

}  // namespace Zuno
