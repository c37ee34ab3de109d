#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Poco/BasicEvent.h>
#include <Poco/Timer.h>

#include "ThreadSafety/Mutex.h"

namespace Poco {
namespace Net {
class HTTPClientSession;
}
}  // namespace Poco

namespace Zuno {
namespace Service {

/// Watches the local service registry on a timer of its own: it probes the registry (HEAD "/"),
/// retries quickly a bounded number of times when it does not answer 200, reports the registry
/// failed or available again through serviceRegistryStatusChanged, and, while the registry is
/// available, probes the entries of the monitored registry ids (HEAD "/<id>"). An id whose entry
/// the registry no longer has (404 or 410) leaves the monitoring and is reported through
/// serviceEntryGone, so that the application can register again.
///
/// Threads: every check and every event runs on the timer's thread (from Poco's default thread
/// pool), from construction to destruction; checks never overlap. status and the retry count
/// are that thread's alone. addUUID, removeUUID and removeUUIDs come from any thread;
/// m_idsMutex guards the monitored ids and is never held while probing or while a listener
/// runs, so listeners may call addUUID. m_timerMutex guards the stop flag together with the
/// re-arming of the timer, so a check never re-arms a timer that is being stopped.
/// Destruction waits for a running check: never destroy the monitor from one of its listeners.
class SRServiceMonitor
{
public:
  enum SRStatus : std::int32_t
  {
    SR_AVAILABLE = 0,  ///< the last probe was answered with 200
    SR_FAILED = 1,     ///< more than N_ReadSR_Retry probes failed
    SR_PENDING = 2,    ///< before the first answer, and while retrying
  };

  static constexpr std::uint8_t N_ReadSR_Retry = 50;

  /// The pauses between checks, in ms: the regular one, the one while retrying, and after the
  /// retry limit was exceeded backOffFactor retry pauses.
  struct Timing
  {
    std::uint32_t checkIntervalMs = 10000;
    std::uint32_t retryPauseMs = 100;
    std::uint32_t backOffFactor = 20;
  };

  /// Starts the timer; the first check runs at once.
  SRServiceMonitor();
  /// With other pauses (tests).
  explicit SRServiceMonitor(const Timing& timing);
  /// Stops the timer, waiting for a running check, then releases the events' listeners.
  virtual ~SRServiceMonitor();

  SRServiceMonitor(const SRServiceMonitor&) = delete;
  SRServiceMonitor& operator=(const SRServiceMonitor&) = delete;

  /// Raised with the new status (a copy) when the registry became available or failed.
  Poco::BasicEvent<SRStatus> serviceRegistryStatusChanged;
  /// Raised with each monitored id (a copy) whose entry the registry no longer has.
  Poco::BasicEvent<std::string> serviceEntryGone;

  /// Monitors the id (once more if it is monitored already).
  void addUUID(const std::string& id);
  /// Stops monitoring the first equal id, if any.
  void removeUUID(const std::string& id);
  void removeUUIDs();

  // One check and its steps, on the timer's thread only.
  void onCheckInterval(Poco::Timer& timer);
  /// Probes the registry; interval becomes the retry or back-off pause when the probe failed.
  void checkServiceRegistry(Poco::Net::HTTPClientSession& session, std::uint32_t& interval);
  /// Counts one failed probe; the pause until the next check.
  std::uint32_t checkSRFailed();
  /// Probes the entry of each monitored id.
  void checkServiceEntries(Poco::Net::HTTPClientSession& session);

private:
  bool stopping() QEV_EXCLUDES(m_timerMutex);
  void raiseStatus();

  const Timing m_timing;
  qev::Mutex m_idsMutex;
  std::vector<std::string> m_monitoredIds QEV_GUARDED_BY(m_idsMutex);
  qev::Mutex m_timerMutex;
  bool m_stopping QEV_GUARDED_BY(m_timerMutex) = false;
  SRStatus m_status = SR_PENDING;
  std::uint8_t m_retryCount = 0;
  Poco::Timer m_timer;
};

}  // namespace Service
}  // namespace Zuno
