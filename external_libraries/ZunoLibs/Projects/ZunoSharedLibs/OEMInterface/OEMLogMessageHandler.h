#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <Poco/AutoPtr.h>
#include <Poco/NotificationQueue.h>
#include <Poco/Runnable.h>

#include "OEMInterface/OEMLogMsg.h"

namespace OEMInterface {

/// The body of the host log thread: delivers queued lines to the host's log-message callbacks
/// one after the other, so that no logging thread waits for the host.
///
/// Threads: enqueueMessage from any thread; run on the log thread only; shutdown from the
/// thread that stops the dispatcher. m_mutex guards m_running and m_stopped and makes
/// "accepted" and "stopped" exclusive, so no line is queued after shutdown.
class OEMLogMessageHandler : public Poco::Runnable
{
public:
  OEMLogMessageHandler() = default;
  ~OEMLogMessageHandler() override;

  /// Queues the message while the log thread serves the queue; otherwise drops it.
  void enqueueMessage(const Poco::AutoPtr<OEMLogMsg>& message);

  void run() override;

  void processMessage(const OEMLogMsg& message) const;

  /// Calls every log-message callback of the list with the line. The line is handed over as
  /// the argument of a "%s" format, never as the format itself.
  static void sendMessage(_tag_zuno_log_levels level, const std::string& text,
                          const std::vector<UntypedCallbackEntry>& callbacks);

  /// Ends the service: queued lines are dropped, the log thread leaves run. Also effective when
  /// called before the log thread has begun run.
  void shutdown();

  /// Whether the log thread is serving the queue.
  bool isRunning() const;

  /// Waits up to timeoutMs for the log thread to begin serving; false if it has not (or the
  /// handler was shut down).
  bool waitUntilRunning(long timeoutMs) const;

private:
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_runningChanged;
  bool m_running = false;
  bool m_stopped = false;
  Poco::NotificationQueue m_queue;
};

}  // namespace OEMInterface
