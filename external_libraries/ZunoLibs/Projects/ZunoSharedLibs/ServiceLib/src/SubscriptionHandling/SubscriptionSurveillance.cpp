#include "SubscriptionHandling/SubscriptionSurveillance.h"

#include <algorithm>

#include <Poco/Exception.h>

#include "Logging/Log.h"
#include "SubscriptionHandling/SubscriptionRequest.h"

namespace Zuno {
namespace Service {

namespace {

/// Whole milliseconds since the clock, truncated.
Poco::UInt32 elapsedMs(const Poco::Clock& since)
{
  return static_cast<Poco::UInt32>(since.elapsed() / 1000);
}

/// Ticks of one report window after its notice tick.
const Poco::UInt32 TRACE_TICKS_PER_WINDOW = 5;

}  // namespace

/// Stops the timer of the process-wide instance at exit. Poco keeps its default pool in a
/// static of its own library, which goes after the statics of this program: so the timer's
/// thread is back in the pool before the pool ends, and the pool's end does not wait for it.
class SubscriptionSurveillance::ExitGuard
{
public:
  explicit ExitGuard(SubscriptionSurveillance& surveillance) : m_surveillance(surveillance) {}
  ~ExitGuard() { m_surveillance.shutdown(); }

  ExitGuard(const ExitGuard&) = delete;
  ExitGuard& operator=(const ExitGuard&) = delete;

private:
  SubscriptionSurveillance& m_surveillance;
};

const long SubscriptionSurveillance::TIMER_PERIOD_MS = 10000;
const Poco::UInt32 SubscriptionSurveillance::WARNING_THRESHOLD_MS = 500;

SubscriptionSurveillance& SubscriptionSurveillance::instance()
{
  static SubscriptionSurveillance* const surveillance = new SubscriptionSurveillance();
  static const ExitGuard guard(*surveillance);
  return *surveillance;
}

SubscriptionSurveillance::SubscriptionSurveillance() : m_timer(TIMER_PERIOD_MS, TIMER_PERIOD_MS) {}

SubscriptionSurveillance::~SubscriptionSurveillance()
{
  shutdown();
}

void SubscriptionSurveillance::add(const SubscriptionRequest* subscription)
{
  if (subscription == nullptr)
  {
    return;
  }
  {
    qev::MutexLock lock(m_mutex);
    m_subscriptions.emplace(subscription, Info());
    m_timerRunning = true;
  }
  applyTimerState();
}

void SubscriptionSurveillance::remove(const SubscriptionRequest* subscription)
{
  if (subscription == nullptr)
  {
    return;
  }
  {
    qev::MutexLock lock(m_mutex);
    m_subscriptions.erase(subscription);
    if (!m_subscriptions.empty())
    {
      return;
    }
    m_globalMaxLoading = 0;
    m_globalMaxTotal = 0;
    m_recentMaxLoading = 0;
    m_recentMaxTotal = 0;
    m_timerRunning = false;
  }
  // Decided under the lock, stopped after it: the stop waits for a running tick, which needs it.
  applyTimerState();
}

void SubscriptionSurveillance::update(const SubscriptionRequest* subscription, EventType event)
{
  qev::MutexLock lock(m_mutex);
  const auto found = m_subscriptions.find(subscription);
  if (found == m_subscriptions.end())
  {
    return;
  }
  Info& info = found->second;
  switch (event)
  {
    case TOTAL_START:
      if (info.totalStart == Poco::Clock(0))
      {
        info.totalStart.update();
      }
      break;
    case LOADING_START:
      info.loadingStart.update();
      break;
    // An end whose start a RESET took away (the change was served on another thread while the
    // updater loaded) measures nothing: its clock would give the time since the clock's zero.
    case LOADING_END:
      if (info.loadingStart != Poco::Clock(0))
      {
        evaluateLoadingLocked(elapsedMs(info.loadingStart), subscription);
      }
      break;
    case TOTAL_END:
      if (info.totalStart != Poco::Clock(0))
      {
        evaluateTotalLocked(elapsedMs(info.totalStart), subscription);
      }
      break;
    case RESET:
      info.totalStart = 0;
      info.loadingStart = 0;
      break;
    default:
      break;
  }
}

void SubscriptionSurveillance::evaluateLoading(const Poco::UInt32& ms, const SubscriptionRequest* subscription)
{
  qev::MutexLock lock(m_mutex);
  evaluateLoadingLocked(ms, subscription);
}

void SubscriptionSurveillance::evaluateTotal(const Poco::UInt32& ms, const SubscriptionRequest* subscription)
{
  qev::MutexLock lock(m_mutex);
  evaluateTotalLocked(ms, subscription);
}

void SubscriptionSurveillance::evaluateLoadingLocked(Poco::UInt32 ms, const SubscriptionRequest* subscription)
{
  if (subscription == nullptr || ms <= m_recentMaxLoading)
  {
    return;
  }
  if (ms > WARNING_THRESHOLD_MS)
  {
    ZUNO_LOG_WARNING << "SubscriptionSurveillance - high loading time: " << ms << " ms for "
                     << Logging::clientText(subscription->getEvent().toString()) << '\n';
  }
  m_recentMaxLoading = ms;
}

void SubscriptionSurveillance::evaluateTotalLocked(Poco::UInt32 ms, const SubscriptionRequest* subscription)
{
  if (subscription == nullptr || ms <= m_recentMaxTotal)
  {
    return;
  }
  const Poco::Int64 updateLimit = subscription->getUpdateLimit();
  if (updateLimit < static_cast<Poco::Int64>(ms) && static_cast<Poco::Int64>(ms) - updateLimit > WARNING_THRESHOLD_MS)
  {
    ZUNO_LOG_WARNING << "SubscriptionSurveillance - high total time: " << ms << " ms for "
                     << Logging::clientText(subscription->getEvent().toString()) << "(update limit: " << updateLimit
                     << " ms)" << '\n';
  }
  m_recentMaxTotal = ms;
  m_recentMaxTotalSource = subscription->getPeerAddress().toString() + " " + subscription->getEvent().toString();
}

void SubscriptionSurveillance::handleSurveillanceTimer(Poco::Timer& /*timer*/)
{
  qev::MutexLock lock(m_mutex);
  const bool noticeTick = m_reportCountdown == 0;
  m_reportCountdown = noticeTick ? TRACE_TICKS_PER_WINDOW : m_reportCountdown - 1;
  if (m_subscriptions.empty())
  {
    return;
  }
  m_globalMaxLoading = std::max(m_globalMaxLoading, m_recentMaxLoading);
  m_globalMaxTotal = std::max(m_globalMaxTotal, m_recentMaxTotal);
  if (noticeTick)
  {
    ZUNO_LOG_NOTICE << "SubscriptionSurveillance - max durations (ms): " << " global - loading " << m_globalMaxLoading
                    << ", total " << m_globalMaxTotal << "; recent - loading " << m_recentMaxLoading << ", total "
                    << m_recentMaxTotal << " (" << m_recentMaxTotalSource << ")" << '\n';
    m_recentMaxLoading = 0;
    m_recentMaxTotal = 0;
    m_recentMaxTotalSource.clear();
  }
  else
  {
    ZUNO_LOG_TRACE << "SubscriptionSurveillance - max durations (ms): " << " global - loading " << m_globalMaxLoading
                   << ", total " << m_globalMaxTotal << "; recent - loading " << m_recentMaxLoading << ", total "
                   << m_recentMaxTotal << '\n';
  }
}

bool SubscriptionSurveillance::isTimerRunning() const
{
  qev::MutexLock lock(m_mutex);
  return m_timerRunning;
}

void SubscriptionSurveillance::applyTimerState()
{
  qev::MutexLock control(m_timerControlMutex);
  bool wanted = false;
  {
    qev::MutexLock lock(m_mutex);
    wanted = m_timerRunning && !m_shutDown;
  }
  if (wanted && !m_timerStarted)
  {
    try
    {
      // A stop leaves the timer without its period.
      m_timer.setPeriodicInterval(TIMER_PERIOD_MS);
      m_timer.start(
        Poco::TimerCallback<SubscriptionSurveillance>(*this, &SubscriptionSurveillance::handleSurveillanceTimer));
      m_timerStarted = true;
    }
    catch (const Poco::Exception& e)
    {
      // Only the reports are lost; the next registration tries again.
      ZUNO_LOG_ERROR << "SubscriptionSurveillance - timer not started: " << e.displayText() << '\n';
    }
  }
  else if (!wanted && m_timerStarted)
  {
    m_timer.stop();
    m_timerStarted = false;
  }
}

void SubscriptionSurveillance::shutdown()
{
  {
    qev::MutexLock lock(m_mutex);
    m_shutDown = true;
  }
  applyTimerState();
}

}  // namespace Service
}  // namespace Zuno
