/*
 * Builds process-relative millisecond timestamps: the constructor measures the time since the
 * shared base and rounds it down to the resolution, and a resolution of 0 leaves the value at 0.
 */
#include "Time/Timestamp.h"

namespace Zuno {

Poco::Timestamp Timestamp::m_systemStartupTime;

Timestamp::Timestamp(long resolution) : m_milliseconds(0), m_resolution(resolution)
{
  if (m_resolution != 0)
  {
    const std::int64_t elapsed = (Poco::Timestamp() - m_systemStartupTime) / 1000;
    // Integer division truncates, so with resolution 10 an elapsed 1234 ms becomes 1230.
    m_milliseconds = elapsed / m_resolution * m_resolution;
  }
}

Timestamp Timestamp::createTimestamp()
{
  return Timestamp(10);
}

Timestamp Timestamp::createTimestamp(long resolution)
{
  return Timestamp(resolution);
}

void Timestamp::initSystemTime(Poco::Timestamp base)
{
  m_systemStartupTime = base;
}

}  // namespace Zuno
