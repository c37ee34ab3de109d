/*
 * Runs the registry checks on a Poco::Timer whose first tick fires at once. Each check opens one
 * HTTP session to the registry and probes "/" to set the status. Only while the status is
 * SR_AVAILABLE does it probe the entry of each monitored id, dropping and reporting the ids the
 * registry answers with 404 or 410. The check itself picks the pause before the next one (regular,
 * retry or back-off) and re-arms the timer with it under m_timerMutex, the lock the destructor
 * uses to set its stop flag.
 */
#include "SRServiceMonitor.h"

#include <algorithm>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>

#include "Logging/Log.h"
#include "ServiceRegistry.h"
#include "ServiceRegistryConnection.h"

namespace Zuno {
namespace Service {

using Poco::Net::HTTPResponse;

namespace {

const char* const PREFIX = "SRServiceMonitor::";

// One probe (HEAD, HTTP/1.0, no body): the answer's status, 0 when there was none.
int probe(Poco::Net::HTTPClientSession& session, const std::string& path)
{
  try
  {
    // HEAD asks for the status and headers only. A failed connect, send or receive throws a
    // Poco::Exception, mapped to 0 below; 0 is no HTTP status, so callers can tell "no answer"
    // apart from any reply.
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_HEAD, path, Poco::Net::HTTPMessage::HTTP_1_0);
    session.sendRequest(request);
    HTTPResponse response;
    session.receiveResponse(response);
    return response.getStatus();
  }
  catch (const Poco::Exception&)
  {
    return 0;
  }
}

bool entryExists(int status)
{
  // Statuses in neither this set nor entryGone's say nothing about the entry.
  return status == HTTPResponse::HTTP_OK || status == HTTPResponse::HTTP_FOUND ||
         status == HTTPResponse::HTTP_TEMPORARY_REDIRECT;
}

bool entryGone(int status)
{
  return status == HTTPResponse::HTTP_NOT_FOUND || status == HTTPResponse::HTTP_GONE;
}

}  // namespace

SRServiceMonitor::SRServiceMonitor() : SRServiceMonitor(Timing()) {}

// A start delay of 0 runs the first check at once; checkIntervalMs is only the initial periodic
// interval, since every check re-arms the timer itself.
SRServiceMonitor::SRServiceMonitor(const Timing& timing)
  : m_timing(timing), m_timer(0, static_cast<long>(timing.checkIntervalMs))
{
  // The period is logged in whole seconds: 10000 ms prints 10, 1500 ms prints 1.
  ZUNO_LOG_TRACE << PREFIX << "SRServiceMonitor" << " Starting SRMonitor (" << m_timing.checkIntervalMs / 1000
                 << "s period)" << '\n';
  m_timer.start(Poco::TimerCallback<SRServiceMonitor>(*this, &SRServiceMonitor::onCheckInterval));
}

SRServiceMonitor::~SRServiceMonitor()
{
  {
    // The flag is set before m_timer.stop(): a check still running then skips its restart and
    // leaves checkServiceEntries before its next probe, so no re-arm follows the stop.
    qev::MutexLock lock(m_timerMutex);
    m_stopping = true;
  }
  removeUUIDs();
  m_timer.stop();
  serviceRegistryStatusChanged.clear();
  serviceEntryGone.clear();
}

bool SRServiceMonitor::stopping()
{
  qev::MutexLock lock(m_timerMutex);
  return m_stopping;
}

void SRServiceMonitor::addUUID(const std::string& id)
{
  {
    qev::MutexLock lock(m_idsMutex);
    m_monitoredIds.push_back(id);
  }
  ZUNO_LOG_TRACE << PREFIX << "addUUID" << " Service id " << id << " added to SRMonitor." << '\n';
}

void SRServiceMonitor::removeUUID(const std::string& id)
{
  {
    qev::MutexLock lock(m_idsMutex);
    const auto found = std::find(m_monitoredIds.begin(), m_monitoredIds.end(), id);
    if (found == m_monitoredIds.end())
    {
      return;
    }
    m_monitoredIds.erase(found);
  }
  ZUNO_LOG_TRACE << PREFIX << "removeUUID" << " Service id " << id << " removed from SRMonitor." << '\n';
}

void SRServiceMonitor::removeUUIDs()
{
  qev::MutexLock lock(m_idsMutex);
  m_monitoredIds.clear();
}

void SRServiceMonitor::onCheckInterval(Poco::Timer& /*timer*/)
{
  ZUNO_LOG_TRACE << PREFIX << "onCheckInterval" << '\n';
  std::uint32_t interval = m_timing.checkIntervalMs;
  try
  {
    Poco::Net::HTTPClientSession session(ServiceRegistryConnection::ADDRESS, ServiceRegistryConnection::PORT);
    checkServiceRegistry(session, interval);
    // While the registry is pending or failed, no entry is probed, so no id is reported gone by a
    // registry that does not answer.
    if (m_status == SR_AVAILABLE)
    {
      checkServiceEntries(session);
    }
    session.reset();
  }
  catch (const std::exception& exception)
  {
    // A listener's exception ends this check; the next one comes as planned.
    ZUNO_LOG_ERROR << PREFIX << "onCheckInterval " << exception.what() << '\n';
  }
  // The next check follows the pause after this check's end.
  qev::MutexLock lock(m_timerMutex);
  // Either this restart happens before the destructor sets the flag, and its later stop() cancels
  // it, or the restart is skipped.
  if (!m_stopping)
  {
    m_timer.restart(static_cast<long>(interval));
  }
}

void SRServiceMonitor::checkServiceRegistry(Poco::Net::HTTPClientSession& session, std::uint32_t& interval)
{
  if (interval == 0 || stopping())
  {
    return;
  }
  const int status = probe(session, "/");
  if (status == 0)
  {
    interval = checkSRFailed();  // no answer at all
    return;
  }
  ZUNO_LOG_TRACE << PREFIX << "checkServiceRegistry" << " Check for Service Registry, result: " << status << '\n';
  // Any 200 clears the retry count. The event is raised only on the change into SR_AVAILABLE, such
  // as the first answer after construction (SR_PENDING) or the first one after SR_FAILED.
  if (status == HTTPResponse::HTTP_OK)
  {
    m_retryCount = 0;
    if (m_status != SR_AVAILABLE)
    {
      m_status = SR_AVAILABLE;
      raiseStatus();
    }
    return;
  }
  ZUNO_LOG_TRACE << PREFIX << "checkServiceRegistry" << " ServiceRegistry unavailable. (retry count: "
                 << static_cast<unsigned>(m_retryCount) << ")" << '\n';
  interval = checkSRFailed();
}

std::uint32_t SRServiceMonitor::checkSRFailed()
{
  ZUNO_LOG_TRACE << PREFIX << "checkSRFailed" << " ServiceRegistry unavailable. (retry count: "
                 << static_cast<unsigned>(m_retryCount) << ")" << '\n';
  // With the defaults, failures 1 to 50 set SR_PENDING without an event and wait 100 ms each. The
  // 51st raises SR_FAILED, resets the count and waits 20 × 100 = 2000 ms. Further failures start
  // the cycle again, so SR_FAILED is raised once per 51 failures, and a drop from SR_AVAILABLE to
  // SR_PENDING raises nothing.
  ++m_retryCount;
  if (m_retryCount <= N_ReadSR_Retry)
  {
    m_status = SR_PENDING;
    return m_timing.retryPauseMs;
  }
  m_status = SR_FAILED;
  raiseStatus();
  m_retryCount = 0;
  ZUNO_LOG_TRACE << PREFIX << "checkSRFailed" << " ServiceRegistry N_ReadSR_Retry reached." << '\n';
  return m_timing.backOffFactor * m_timing.retryPauseMs;
}

void SRServiceMonitor::checkServiceEntries(Poco::Net::HTTPClientSession& session)
{
  std::vector<std::string> ids;
  {
    qev::MutexLock lock(m_idsMutex);
    // A copy, so addUUID and removeUUID are not blocked for a whole round of probes.
    ids = m_monitoredIds;
  }
  std::vector<std::string> gone;
  for (const auto& id : ids)
  {
    if (stopping())
    {
      // A stopping monitor leaves at once: the ids found gone so far are neither removed nor
      // reported.
      return;
    }
    const int status = probe(session, registryPath(id));
    ZUNO_LOG_TRACE << PREFIX << "checkServiceEntries" << " Service check for " << id << " result: " << status << '\n';
    if (entryGone(status))
    {
      gone.push_back(id);
      ZUNO_LOG_INFO << PREFIX << "checkServiceEntries" << " Service with id " << id
                    << " not found in service registry." << '\n';
      ZUNO_LOG_TRACE << PREFIX << "checkServiceEntries" << " Remove id " << id << " from SRMonitor." << '\n';
    }
    else if (!entryExists(status))
    {
      // Says nothing about the entry: it stays monitored and is probed at the next check.
      ZUNO_LOG_WARNING << PREFIX << "checkServiceEntries" << " Service check for " << id << " failed (result: "
                       << status << ")." << '\n';
      if (status == 0)
      {
        break;  // no answer at all: the registry is probed again at the next check
      }
    }
  }
  {
    // An id removed by removeUUID during the round is skipped here. A duplicate id sits in gone
    // once per copy and loses one entry each time.
    qev::MutexLock lock(m_idsMutex);
    for (const auto& id : gone)
    {
      const auto found = std::find(m_monitoredIds.begin(), m_monitoredIds.end(), id);
      if (found != m_monitoredIds.end())
      {
        m_monitoredIds.erase(found);
      }
    }
  }
  for (auto& id : gone)
  {
    // Raised after m_idsMutex is released, so a listener may add the id again. An id removed
    // meanwhile is still reported.
    serviceEntryGone.notify(nullptr, id);
  }
}

void SRServiceMonitor::raiseStatus()
{
  // BasicEvent::notify takes its argument by non-const reference; the copy keeps listeners from
  // changing m_status.
  SRStatus status = m_status;
  serviceRegistryStatusChanged.notify(nullptr, status);
}

}  // namespace Service
}  // namespace Zuno
