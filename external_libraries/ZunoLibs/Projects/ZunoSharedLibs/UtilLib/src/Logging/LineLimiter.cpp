#include "Logging/LineLimiter.h"

#include <algorithm>
#include <utility>

#include "Logging/Log.h"

namespace Logging {

LineLimiter::LineLimiter(std::string source) : m_source(std::move(source)) {}

bool LineLimiter::admit(Poco::Message::Priority priority, std::chrono::steady_clock::time_point now)
{
  if (now - m_windowStart >= WINDOW)
  {
    m_windowStart = now;
    m_passed = 0;
  }
  if (m_passed >= LINES_PER_WINDOW)
  {
    ++m_leftOut;
    m_worst = std::min(m_worst, priority);
    return false;
  }
  ++m_passed;
  flush();
  return true;
}

void LineLimiter::flush()
{
  if (m_leftOut == 0)
  {
    return;
  }
  const std::uint64_t leftOut = m_leftOut;
  const Poco::Message::Priority priority = m_worst;
  // Reset first: a channel that logs on this thread meanwhile starts a new count.
  m_leftOut = 0;
  m_worst = Poco::Message::PRIO_TRACE;
  // Written past any scope: this line is the one that must not be held back.
  if (Log::IsLogLevelActive(priority))
  {
    LogStream(Log::Logger(), priority).addDefaultOutput(__FILE__, __LINE__)
      << logLevelWord(priority) << "Left out " << leftOut << " log lines about " << m_source << '\n';
  }
}

}  // namespace Logging
