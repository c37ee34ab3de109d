#pragma once

#include <Poco/ConsoleChannel.h>

#include "Logging/SelectiveChannel.h"

/// Forwards each line of the libraries to the host's log through the dispatcher found in the
/// process-wide service locator. Never writes to the console.
///
/// Threads: any thread (normally under the fan-out channel's mutex). A process-wide atomic
/// re-entry counter drops lines logged while a forward is in progress.
class OEMLogOutputChannel : public Poco::ColorConsoleChannel, public Logging::SelectiveChannel
{
public:
  void log(const Poco::Message& message) override;

  /// Lines of a priority with a host level, while some host listens to the log at all.
  bool takes(Poco::Message::Priority priority) const override;

  /// The host log level of a priority, or 0 for a value that is no priority.
  static unsigned hostLevel(int priority);
};
