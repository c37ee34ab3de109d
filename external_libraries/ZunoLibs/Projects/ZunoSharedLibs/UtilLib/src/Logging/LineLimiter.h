#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <Poco/Message.h>

#include "ThreadSafety/Mutex.h"

namespace Logging {

/// Holds back the repeated lines about one source that a peer can make the log write (the
/// refused requests of one WebSocket connection), so that a client cannot make the log outgrow
/// its own traffic: at most linesPerWindow lines pass within a WINDOW, the lines past them
/// are counted, and one line saying how many were left out is written just before the next line
/// that passes, or by flush (when the source goes). That line has the most severe priority of
/// the lines it counts and is never held back by its own limiter.
///
/// A limit per source is multiplied by how fast sources can come and go, so a limiter may stand
/// within a total: a limiter of its own (all WebSocket connections) that every line it lets pass
/// must pass as well, its count line included. What the total holds back is counted there, a count
/// line it holds back is folded into its count (the lines that line would have counted, so each
/// line left out is counted once), and the total's own count line is written before the next line
/// it lets pass, or by its flush.
///
/// A limiter is a few dozen bytes; its owner keeps one per source while the source lives, and
/// keeps the total alive as long as any limiter within it.
///
/// Threads: any. The thread whose LineLimitScope routes its lines here admits them while the
/// owner may flush on another (a connection closed on a timer's thread while its request is
/// handled), and the sources of one total do so on their threads at once. m_mutex guards the
/// counts and is released before the total is asked and before a count line is written: no
/// limiter holds its lock while it takes another's.
class LineLimiter
{
public:
  /// The lines a source may have written per window when nothing else is said.
  static constexpr unsigned LINES_PER_WINDOW = 5;
  static constexpr std::chrono::milliseconds WINDOW{1000};

  /// source names what the lines are about, as the count line shows it; total, when given, must
  /// outlive this limiter.
  explicit LineLimiter(std::string source, unsigned linesPerWindow = LINES_PER_WINDOW, LineLimiter* total = nullptr);

  /// Whether a line of the priority passes at now; a line that passes first lets the count of
  /// those left out before it be written.
  bool admit(Poco::Message::Priority priority, std::chrono::steady_clock::time_point now) QEV_EXCLUDES(m_mutex);

  /// Writes the count of the lines left out since the last count, if any, or within a total
  /// leaves it to the total's count if the total holds it back at now.
  void flush(std::chrono::steady_clock::time_point now) QEV_EXCLUDES(m_mutex);

  /// The lines left out and not reported yet.
  std::uint64_t leftOut() const QEV_EXCLUDES(m_mutex);

private:
  struct Count
  {
    std::uint64_t lines = 0;
    Poco::Message::Priority worst = Poco::Message::PRIO_TRACE;

    void add(const Count& other);
  };

  /// Whether what stands for lines (one line, or a count line of a limiter within this one)
  /// passes at now; held back, its lines join the count.
  bool pass(const Count& lines, std::chrono::steady_clock::time_point now) QEV_EXCLUDES(m_mutex);
  /// Takes the count not reported yet, resetting it: a line left out meanwhile starts a new one.
  Count takeCountLocked() QEV_REQUIRES(m_mutex);
  /// Writes the count line if the total (if any) lets it pass.
  void report(const Count& count, std::chrono::steady_clock::time_point now) const;

  const std::string m_source;
  const unsigned m_linesPerWindow;
  LineLimiter* const m_total;
  mutable qev::Mutex m_mutex;
  std::chrono::steady_clock::time_point m_windowStart QEV_GUARDED_BY(m_mutex){};
  unsigned m_passed QEV_GUARDED_BY(m_mutex) = 0;
  /// The lines left out since the last count and the most severe priority among them (the
  /// smallest value).
  Count m_leftOut QEV_GUARDED_BY(m_mutex);
};

}  // namespace Logging
