#pragma once

#include <string>
#include <vector>

#include <Poco/Notification.h>

#include "OEMInterface/CallbackEntry.h"

namespace OEMInterface {

/// One line for the host's log, with the log-message callbacks registered when it was built.
class OEMLogMsg : public Poco::Notification
{
public:
  OEMLogMsg(std::string text, _tag_zuno_log_levels level, std::vector<UntypedCallbackEntry> callbacks)
    : text(std::move(text)), level(level), callbacks(std::move(callbacks))
  {
  }

  const std::string text;
  const _tag_zuno_log_levels level;
  const std::vector<UntypedCallbackEntry> callbacks;

protected:
  ~OEMLogMsg() override = default;
};

}  // namespace OEMInterface
