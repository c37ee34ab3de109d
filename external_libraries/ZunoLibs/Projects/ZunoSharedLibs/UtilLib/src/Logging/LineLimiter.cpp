#include "Logging/LineLimiter.h"

#include <algorithm>
#include <utility>

#include "Logging/Log.h"

namespace Logging {

LineLimiter::LineLimiter(std::string source) : m_source(std::move(source)) {}

bool LineLimiter::admit(Poco::Message::Priority priority, std::chrono::steady_clock::time_point now)
{
  Count count;
  {
    qev::MutexLock lock(m_mutex);
    if (now - m_windowStart >= WINDOW)
    {
      m_windowStart = now;
      m_passed = 0;
    }
    if (m_passed >= LINES_PER_WINDOW)
    {
      ++m_leftOut.lines;
      m_leftOut.worst = std::min(m_leftOut.worst, priority);
      return false;
    }
    ++m_passed;
    count = takeCountLocked();
  }
  write(count);
  return true;
}

void LineLimiter::flush()
{
  Count count;
  {
    qev::MutexLock lock(m_mutex);
    count = takeCountLocked();
  }
  write(count);
}

std::uint64_t LineLimiter::leftOut() const
{
  qev::MutexLock lock(m_mutex);
  return m_leftOut.lines;
}

LineLimiter::Count LineLimiter::takeCountLocked()
{
  Count count;
  std::swap(count, m_leftOut);
  return count;
}

void LineLimiter::write(const Count& count) const
{
  // Written past any scope: this line is the one that must not be held back.
  if (count.lines != 0 && Log::IsLogLevelActive(count.worst))
  {
    LogStream(Log::Logger(), count.worst).addDefaultOutput(__FILE__, __LINE__)
      << logLevelWord(count.worst) << "Left out " << count.lines << " log lines about " << m_source << '\n';
  }
}

}  // namespace Logging
