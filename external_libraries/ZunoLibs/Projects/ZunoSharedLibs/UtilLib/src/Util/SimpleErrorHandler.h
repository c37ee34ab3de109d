#pragma once

#include <Poco/ErrorHandler.h>

namespace Zuno {
namespace Util {

/// Poco's process-wide error handler while a web-interface service runs: logs the exceptions
/// that Poco's threads (timer tasks, server accept and connection threads) catch. Connection
/// resets (also as Poco reports them once the server acts on a reset connection: "Socket is not
/// connected") and refusals are ordinary on a server and go to the debug level only.
///
/// Threads: called on whichever thread Poco reports from; it has no state.
class SimpleErrorHandler : public Poco::ErrorHandler
{
public:
  void exception(const Poco::Exception& exception) override;
  using Poco::ErrorHandler::exception;

  /// Poco's own handler, the one installed until somebody sets another.
  static Poco::ErrorHandler* pocoDefaultHandler() { return defaultHandler(); }
};

}  // namespace Util
}  // namespace Zuno
