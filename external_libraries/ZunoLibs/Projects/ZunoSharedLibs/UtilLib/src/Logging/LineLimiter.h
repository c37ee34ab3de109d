#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <Poco/Message.h>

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
/// Threads: one thread at a time (the one whose LineLimitScope routes its lines here, or the
/// owner's); it takes no lock and is not guarded.
class LineLimiter
{
public:
  static constexpr unsigned LINES_PER_WINDOW = 5;
  static constexpr std::chrono::milliseconds WINDOW{1000};

  /// source names what the lines are about, as the count line shows it.
  explicit LineLimiter(std::string source);

  /// Whether a line of the priority passes at now; a line that passes first lets the count of
  /// those left out before it be written.
  bool admit(Poco::Message::Priority priority, std::chrono::steady_clock::time_point now);

  /// Writes the count of the lines left out since the last count, if any.
  void flush();

  /// The lines left out and not reported yet.
  std::uint64_t leftOut() const { return m_leftOut; }

private:
  std::string m_source;
  std::chrono::steady_clock::time_point m_windowStart{};
  unsigned m_passed = 0;
  std::uint64_t m_leftOut = 0;
  /// The most severe priority left out since the last count (the smallest value).
  Poco::Message::Priority m_worst = Poco::Message::PRIO_TRACE;
};

}  // namespace Logging
