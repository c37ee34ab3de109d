#include "OEMInterface/OEMDispatcherSyncCallDefinitions.h"

#include <memory>
#include <string>

namespace OEMInterface {

namespace {
constexpr long LOG_THREAD_JOIN_TIMEOUT_MS = 5000;

// Keeps the handler alive for as long as the log thread runs it, and goes with the thread.
class LogHandlerRunner : public Poco::Runnable
{
public:
  explicit LogHandlerRunner(std::shared_ptr<OEMLogMessageHandler> handler) : m_handler(std::move(handler)) {}
  void run() override
  {
    m_handler->run();
    delete this;
  }

private:
  std::shared_ptr<OEMLogMessageHandler> m_handler;
};
}  // namespace

OEMDispatcherSyncCallDefinitions::OEMDispatcherSyncCallDefinitions() : m_logHandler(std::make_shared<OEMLogMessageHandler>())
{
  m_logThread.start(*new LogHandlerRunner(m_logHandler));
  // Lines handed over before the log thread serves would be dropped; the first lines of a
  // dispatcher (its registrations) matter as much as the later ones.
  m_logHandler->waitUntilRunning(LOG_THREAD_JOIN_TIMEOUT_MS);
}

OEMDispatcherSyncCallDefinitions::~OEMDispatcherSyncCallDefinitions()
{
  stopLogThread();
}

void OEMDispatcherSyncCallDefinitions::stopLogThread()
{
  if (m_logThread.isRunning())
  {
    m_logHandler->shutdown();
    m_logThread.tryJoin(LOG_THREAD_JOIN_TIMEOUT_MS);
  }
}

void OEMDispatcherSyncCallDefinitions::callLogMessage(_tag_zuno_log_levels level, const char* text)
{
  std::string line(text);
  Poco::AutoPtr<OEMLogMsg> message(new OEMLogMsg(std::move(line), level, copyCallbacks(CALLBACK_ID_LOG_MESSAGE)));
  m_logHandler->enqueueMessage(message);
}

}  // namespace OEMInterface
