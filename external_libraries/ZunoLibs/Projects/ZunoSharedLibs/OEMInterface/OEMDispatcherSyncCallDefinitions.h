#pragma once

#include <memory>

#include <Poco/Thread.h>

#include "OEMInterface/IOEMDispatcher.h"
#include "OEMInterface/IVisitor.h"
#include "OEMInterface/OEMLogMessageHandler.h"

namespace OEMInterface {

/// The calls from the libraries into the host. Every call walks the callbacks registered under
/// its id and calls them on the caller's thread, except log lines, which the log thread
/// delivers. Reaches the table only through IOEMDispatcher, which the dispatcher implements.
class OEMDispatcherSyncCallDefinitions : protected IOEMDispatcher, public IVisitor
{
public:
  OEMDispatcherSyncCallDefinitions();
  ~OEMDispatcherSyncCallDefinitions() override;

  OEMDispatcherSyncCallDefinitions(const OEMDispatcherSyncCallDefinitions&) = delete;
  OEMDispatcherSyncCallDefinitions& operator=(const OEMDispatcherSyncCallDefinitions&) = delete;

  /// Hands one line to the host log thread and returns at once. text must not be null.
  void callLogMessage(_tag_zuno_log_levels level, const char* text);

protected:
  /// Stops the log thread (waiting at most 5 s for it) if it is still running.
  void stopLogThread();

private:
  // Shared with the log thread's runnable, so that a host callback that never returns cannot
  // make the log thread use a destroyed handler.
  std::shared_ptr<OEMLogMessageHandler> m_logHandler;
  Poco::Thread m_logThread;
};

}  // namespace OEMInterface
