/*
 * Runs the host log thread: enqueueMessage queues lines under m_mutex, run takes them off the
 * notification queue and passes each to the log-message callbacks the line carries, and shutdown
 * clears both flags' meaning by stopping the service and leaving a wake-up notification behind.
 * run and shutdown may come in either order, because m_stopped makes a late run return before it
 * ever serves.
 */
#include "OEMInterface/OEMLogMessageHandler.h"

#include "OEMInterface/OEMHostRecords.h"

namespace OEMInterface {

namespace {
// Wakes the log thread after shutdown; it is not a line and is never delivered.
class WakeUpNotification : public Poco::Notification
{
};
}  // namespace

OEMLogMessageHandler::~OEMLogMessageHandler()
{
  // Only a handler whose log thread is serving is shut down here.
  if (isRunning())
  {
    shutdown();
  }
}

bool OEMLogMessageHandler::isRunning() const
{
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_running;
}

bool OEMLogMessageHandler::waitUntilRunning(long timeoutMs) const
{
  std::unique_lock<std::mutex> lock(m_mutex);
  // The predicate also ends the wait on shutdown, and the trailing m_running makes shutdown, like
  // a timeout, return false.
  return m_runningChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return m_running || m_stopped; }) &&
         m_running;
}

void OEMLogMessageHandler::enqueueMessage(const Poco::AutoPtr<OEMLogMsg>& message)
{
  std::lock_guard<std::mutex> lock(m_mutex);
  // This check is made under the same lock shutdown takes, so no line can be queued once m_stopped
  // is set.
  if (!m_running)
  {
    return;
  }
  m_queue.enqueueNotification(Poco::Notification::Ptr(message));
}

void OEMLogMessageHandler::run()
{
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // shutdown may already have run before this thread got here, and then the thread never begins
    // serving.
    if (m_stopped)
    {
      return;
    }
    m_running = true;
    m_runningChanged.notify_all();
  }
  for (;;)
  {
    Poco::Notification::Ptr notification(m_queue.waitDequeueNotification());
    // After shutdown, the wake-up notification or any line still dequeued ends the loop without
    // delivery.
    if (!isRunning())
    {
      return;
    }
    // Only OEMLogMsg entries are delivered, and any other notification is passed over.
    const auto* message = dynamic_cast<const OEMLogMsg*>(notification.get());
    if (message != nullptr)
    {
      processMessage(*message);
    }
  }
}

void OEMLogMessageHandler::processMessage(const OEMLogMsg& message) const
{
  sendMessage(message.level, message.text, message.callbacks);
}

void OEMLogMessageHandler::sendMessage(_tag_zuno_log_levels level, const std::string& text,
                                       const std::vector<UntypedCallbackEntry>& callbacks)
{
  for (const auto& entry : callbacks)
  {
    const auto typed = entry.typedCopy<LogMessageFn>();
    typed.callback(typed.context, 0u, level, "%s", text.c_str());
  }
}

void OEMLogMessageHandler::shutdown()
{
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
    m_stopped = true;
    m_runningChanged.notify_all();
  }
  // Lines still waiting are dropped, not delivered.
  m_queue.clear();
  // A wake-up alone could come before the log thread waits; a queued notification cannot be missed.
  m_queue.enqueueNotification(new WakeUpNotification());
  m_queue.wakeUpAll();
}

}  // namespace OEMInterface
