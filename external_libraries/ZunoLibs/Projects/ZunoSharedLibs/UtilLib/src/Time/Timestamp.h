#pragma once

#include <cstdint>

#include <Poco/Timestamp.h>

namespace Zuno {

/// Milliseconds since the process-wide base time, cut down to a multiple of a resolution.
/// The base is set once at start-up (initSystemTime) and only read afterwards.
class Timestamp
{
public:
  explicit Timestamp(long resolution);

  /// Now, in steps of 10 ms: the form the answers of the web interface carry.
  static Timestamp createTimestamp();
  static Timestamp createTimestamp(long resolution);

  long asMilliseconds() const { return static_cast<long>(m_milliseconds); }

  static void initSystemTime(Poco::Timestamp base);

private:
  static Poco::Timestamp m_systemStartupTime;

  std::int64_t m_milliseconds;
  std::int64_t m_resolution;
};

}  // namespace Zuno
