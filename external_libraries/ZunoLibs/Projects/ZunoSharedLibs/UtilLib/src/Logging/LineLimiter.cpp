#include "Logging/LineLimiter.h"

#include <algorithm>
#include <utility>

#include "Logging/Log.h"

namespace Logging {

void LineLimiter::Count::add(const Count& other)
{
  lines += other.lines;
  worst = std::min(worst, other.worst);
}

LineLimiter::LineLimiter(std::string source, unsigned linesPerWindow, LineLimiter* total)
  : m_source(std::move(source)), m_linesPerWindow(linesPerWindow), m_total(total)
{
}

LineLimiter::LineLimiter(std::string source, unsigned linesPerWindow, Clock clock)
  : m_source(std::move(source)),
    m_linesPerWindow(linesPerWindow),
    m_total(nullptr),
    m_clock(std::move(clock)),
    m_reporter([this] { reportWhenDue(); })
{
}

LineLimiter::~LineLimiter()
{
  if (!m_reporter.joinable())
  {
    return;
  }
  {
    qev::MutexLock lock(m_mutex);
    m_ending = true;
  }
  m_countStarted.notify_all();
  m_reporter.join();
}

bool LineLimiter::admit(Poco::Message::Priority priority, std::chrono::steady_clock::time_point now)
{
  return pass(Count{1, priority}, now);
}

void LineLimiter::flush(std::chrono::steady_clock::time_point now)
{
  Count count;
  {
    qev::MutexLock lock(m_mutex);
    count = takeCountLocked();
  }
  report(count, now);
}

std::uint64_t LineLimiter::leftOut() const
{
  qev::MutexLock lock(m_mutex);
  return m_leftOut.lines;
}

bool LineLimiter::pass(const Count& lines, std::chrono::steady_clock::time_point now)
{
  Count count;
  {
    qev::MutexLock lock(m_mutex);
    if (now - m_windowStart >= WINDOW)
    {
      m_windowStart = now;
      m_passed = 0;
    }
    if (m_passed >= m_linesPerWindow)
    {
      if (m_leftOut.lines == 0)
      {
        m_countDue = m_windowStart + WINDOW;
        m_countStarted.notify_all();
      }
      m_leftOut.add(lines);
      return false;
    }
    ++m_passed;
    count = takeCountLocked();
  }
  report(count, now);
  // Held back by the total, the lines are counted there and not here.
  return m_total == nullptr || m_total->pass(lines, now);
}

LineLimiter::Count LineLimiter::takeCountLocked()
{
  Count count;
  std::swap(count, m_leftOut);
  return count;
}

void LineLimiter::report(const Count& count, std::chrono::steady_clock::time_point now) const
{
  if (count.lines == 0 || (m_total != nullptr && !m_total->pass(count, now)))
  {
    return;
  }
  // Written past any scope: this line is the one that must not be held back.
  if (Log::IsLogLevelActive(count.worst))
  {
    LogStream(Log::Logger(), count.worst).addDefaultOutput(__FILE__, __LINE__)
      << logLevelWord(count.worst) << "Left out " << count.lines << " log lines about " << m_source << '\n';
  }
}

void LineLimiter::reportWhenDue()
{
  qev::MutexLock lock(m_mutex);
  while (!m_ending)
  {
    if (m_leftOut.lines == 0)
    {
      lock.wait(m_countStarted, [this]() QEV_NO_THREAD_SAFETY_ANALYSIS { return m_ending || m_leftOut.lines != 0; });
      continue;
    }
    lock.unlock();
    const std::chrono::steady_clock::time_point now = m_clock();
    lock.lock();
    if (m_leftOut.lines == 0)
    {
      continue;  // written meanwhile, before a line that passed
    }
    // The due time read again: a line that passed meanwhile may have taken the count, and the
    // one begun since, in a later window, is not due yet.
    if (now < m_countDue)
    {
      // Asleep for what remains of the window, at most a window: a clock other than the steady
      // one (a test's) is read again then.
      lock.waitFor(m_countStarted, std::min<std::chrono::steady_clock::duration>(m_countDue - now, WINDOW),
                   [this]() QEV_NO_THREAD_SAFETY_ANALYSIS { return m_ending; });
      continue;
    }
    const Count count = takeCountLocked();
    lock.unlock();
    report(count, now);
    lock.lock();
  }
}

}  // namespace Logging
