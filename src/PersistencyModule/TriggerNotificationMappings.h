#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qev {

/// A trigger key ("<source>|<code>", the code in decimal) and the notification id it
/// stands for.
using TriggerNotificationMapping = std::pair<std::string, std::uint32_t>;

/// The 60 trigger keys of other applications, in their stored order; built anew on every
/// call.
std::vector<TriggerNotificationMapping> loadTriggerNotificationMappings();

}  // namespace qev
