/*
 * Forwards each log message to the host log. hostLevel maps a Poco priority to a host level, and
 * takes uses that same map to answer the fan-out cheaply. log finds the dispatcher in the
 * process-wide service locator on every call and passes it the text. A process-wide counter lets
 * only an outermost call forward, so anything logged during a forward is dropped rather than
 * recursing.
 */
#include "Logging/OEMLogOutputChannel.h"

#include <atomic>

#include <Poco/Any.h>
#include <Poco/Message.h>
#include <Poco/SharedPtr.h>

#include "ApplicationServices/ApplicationServices.h"
#include "OEMInterface/OEMDispatcher.h"

namespace {
std::atomic<int> reentryCounter{0};

// Lowers the counter on every path that raised it.
class ReentryGuard
{
public:
  // Only a call that finds the counter at 0 enters. A call on another thread during a forward is
  // also refused, because the counter is process-wide.
  ReentryGuard() : m_entered(reentryCounter.fetch_add(1) == 0)
  {
    // A refused guard undoes its own increment at once, so the forwarding call still brings the
    // counter back to 0.
    if (!m_entered)
    {
      reentryCounter.fetch_sub(1);
    }
  }
  ~ReentryGuard()
  {
    if (m_entered)
    {
      reentryCounter.fetch_sub(1);
    }
  }
  bool entered() const { return m_entered; }

private:
  bool m_entered;
};
}  // namespace

unsigned OEMLogOutputChannel::hostLevel(int priority)
{
  switch (priority)
  {
  case Poco::Message::PRIO_FATAL:
  case Poco::Message::PRIO_CRITICAL:
    return ZUNO_LOGLEVEL_FATAL;
  case Poco::Message::PRIO_ERROR:
    return ZUNO_LOGLEVEL_ERROR;
  case Poco::Message::PRIO_WARNING:
    return ZUNO_LOGLEVEL_WARNING;
  case Poco::Message::PRIO_NOTICE:
    return ZUNO_LOGLEVEL_NOTICE;
  case Poco::Message::PRIO_INFORMATION:
    return ZUNO_LOGLEVEL_INFO;
  case Poco::Message::PRIO_DEBUG:
    return ZUNO_LOGLEVEL_DEBUG;
  case Poco::Message::PRIO_TRACE:
    return ZUNO_LOGLEVEL_TRACE;
  default:
    // An unknown value such as 0 maps to 0, so takes answers false and log drops the line.
    return 0;
  }
}

bool OEMLogOutputChannel::takes(Poco::Message::Priority priority) const
{
  return hostLevel(priority) != 0 && OEMInterface::OEMDispatcher::hostLogListens();
}

void OEMLogOutputChannel::log(const Poco::Message& message)
{
  ReentryGuard guard;
  if (!guard.entered())
  {
    return;
  }
  ServiceLocator* locator = ApplicationServices::getLocator();
  Poco::Any entry;
  // With no locator, or no dispatcher registered, the line is dropped without a trace.
  if (locator == nullptr || !locator->find(&typeid(OEMInterface::OEMDispatcher), entry))
  {
    return;
  }
  auto dispatcher = Poco::AnyCast<Poco::SharedPtr<OEMInterface::OEMDispatcher>>(entry);
  const unsigned level = hostLevel(message.getPriority());
  if (!dispatcher.isNull() && level != 0)
  {
    // The cast holds because level is nonzero here and hostLevel returns only ZUNO_LOGLEVEL_
    // values besides 0.
    dispatcher->callLogMessage(static_cast<_tag_zuno_log_levels>(level), message.getText().c_str());
  }
}
