#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <Poco/Message.h>

#include "ThreadSafety/Mutex.h"

namespace Logging {

/// Holds back the repeated lines about one source that a peer can make the log write (the
/// refused requests of one WebSocket connection), so that a client cannot make the log outgrow
/// its own traffic: at most LINES_PER_WINDOW lines pass within a WINDOW, the lines past them
/// are counted, and one line saying how many were left out is written just before the next line
/// that passes, or by flush (when the source goes). That line has the most severe priority of
/// the lines it counts and is never held back itself.
///
/// A limiter is a few dozen bytes; its owner keeps one per source while the source lives.
///
/// Threads: any. The thread whose LineLimitScope routes its lines here admits them while the
/// owner may flush on another (a connection closed on a timer's thread while its request is
/// handled); m_mutex guards the counts and is released before the count line is written.
class LineLimiter
{
public:
  static constexpr unsigned LINES_PER_WINDOW = 5;
  static constexpr std::chrono::milliseconds WINDOW{1000};

  /// source names what the lines are about, as the count line shows it.
  explicit LineLimiter(std::string source);

  /// Whether a line of the priority passes at now; a line that passes first lets the count of
  /// those left out before it be written.
  bool admit(Poco::Message::Priority priority, std::chrono::steady_clock::time_point now) QEV_EXCLUDES(m_mutex);

  /// Writes the count of the lines left out since the last count, if any.
  void flush() QEV_EXCLUDES(m_mutex);

  /// The lines left out and not reported yet.
  std::uint64_t leftOut() const QEV_EXCLUDES(m_mutex);

private:
  struct Count
  {
    std::uint64_t lines = 0;
    Poco::Message::Priority worst = Poco::Message::PRIO_TRACE;
  };

  /// Takes the count not reported yet, resetting it: a line left out meanwhile starts a new one.
  Count takeCountLocked() QEV_REQUIRES(m_mutex);
  void write(const Count& count) const;

  const std::string m_source;
  mutable qev::Mutex m_mutex;
  std::chrono::steady_clock::time_point m_windowStart QEV_GUARDED_BY(m_mutex){};
  unsigned m_passed QEV_GUARDED_BY(m_mutex) = 0;
  /// The lines left out since the last count and the most severe priority among them (the
  /// smallest value).
  Count m_leftOut QEV_GUARDED_BY(m_mutex);
};

}  // namespace Logging
