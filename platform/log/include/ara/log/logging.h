#pragma once

// Stand-in of the platform's log service. Lines go to standard output, one line per
// message, as "YYYY-MM-DD HH:MM:SS.mmm <appId> <ctxId> <level> <text>", flushed per line.
//
// Platform settings (read once by InitLogging, as a real platform reads its manifest):
//   ARA_LOG_LEVEL  off|fatal|error|warn|info|debug|verbose: overrides the application's
//                  default level for the whole run.

#include <ara/log/common.h>
#include <ara/log/logger.h>

#include <string>

namespace ara::log {

/// Fixes the application id and the default level; later calls change nothing.
void InitLogging(std::string appId, std::string appDescription, LogLevel appDefaultLogLevel, LogMode logMode,
                 std::string directoryPath);

/// The logger of a context id; the same context id always yields the same logger.
Logger& CreateLogger(std::string contextId, std::string contextDescription);

/// The platform's default context ("DFLT"), for lines of a process that has no logger of its own.
Logger& DefaultLogger();

}  // namespace ara::log
