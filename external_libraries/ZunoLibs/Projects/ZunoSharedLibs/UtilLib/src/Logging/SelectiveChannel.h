#pragma once

#include <Poco/Message.h>

namespace Logging {

/// Implemented by a channel of the fan-out that passes on only some lines (by priority), so
/// that a line no channel would pass on is not even composed: the facade asks the fan-out
/// before it builds a line (Log::IsLogLevelActive).
///
/// Threads: takes is called on any thread, often, and with the fan-out's reader lock held; it
/// must be cheap, take no lock the channel's log takes, and never log.
class SelectiveChannel
{
public:
  /// False only for lines that log would drop.
  virtual bool takes(Poco::Message::Priority priority) const = 0;

protected:
  ~SelectiveChannel() = default;
};

}  // namespace Logging
