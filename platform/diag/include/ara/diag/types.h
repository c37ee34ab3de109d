#pragma once

// Stand-in of the platform's diagnostic types that the diagnostic skeletons and their users
// share.

#include <cstdint>
#include <map>
#include <string>

namespace ara::diag {

/// Meta information of one diagnostic request, as the diagnostic manager hands it over.
using MetaInfoType = std::map<std::string, std::string>;

/// How a skeleton processes incoming method calls. Event-driven: each call is handled as it
/// arrives, on the thread that delivers it.
enum class MethodCallProcessingMode : std::uint8_t { kPoll = 0, kEvent = 1, kEventSingleThread = 2 };

/// What a diagnostic monitor reports to the diagnostic event manager.
enum class MonitorActionType : std::uint8_t {
    kPassed = 0,
    kFailed = 1,
    kPrepassed = 2,
    kPrefailed = 3,
};

/// Why the diagnostic event manager (re)initialises a monitor.
enum class InitMonitorReason : std::uint8_t { kClear = 0, kRestart = 1, kReenable = 2, kDisabled = 3 };

}  // namespace ara::diag
