#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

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
/// A limiter given a clock writes its count line by itself as well: by the end of the window in
/// which the first line it counts was left out, so within a WINDOW of that line, also when no
/// further line comes to carry it (a total, whose sources may fall silent for hours).
///
/// A limiter is a few dozen bytes; its owner keeps one per source while the source lives, and
/// keeps the total alive as long as any limiter within it. One given a clock has a thread of
/// its own besides, which sleeps while it counts nothing.
///
/// Threads: any. The thread whose LineLimitScope routes its lines here admits them while the
/// owner may flush on another (a connection closed on a timer's thread while its request is
/// handled), and the sources of one total do so on their threads at once. m_mutex guards the
/// counts and is released before the total is asked and before a count line is written: no
/// limiter holds its lock while it takes another's. The thread of a limiter given a clock waits
/// on m_countStarted under m_mutex, reads the clock and writes the count line with no lock held,
/// and touches nothing but this limiter, its clock and the log; the destructor ends it and waits
/// for it, so it never outlives them.
class LineLimiter
{
public:
  /// The lines a source may have written per window when nothing else is said.
  static constexpr unsigned LINES_PER_WINDOW = 5;
  static constexpr std::chrono::milliseconds WINDOW{1000};

  /// The time of the windows, as the callers of admit and flush read it.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  /// source names what the lines are about, as the count line shows it; total, when given, must
  /// outlive this limiter.
  explicit LineLimiter(std::string source, unsigned linesPerWindow = LINES_PER_WINDOW, LineLimiter* total = nullptr);
  /// A limiter that also writes its count line by itself once its window has ended by the clock
  /// (read on its own thread when the window should end, and again at least every WINDOW). The
  /// clock must be safe to read from another thread.
  LineLimiter(std::string source, unsigned linesPerWindow, Clock clock);
  /// Ends the thread of a limiter given a clock, waiting for a count line it writes; a count
  /// still held is not written (flush).
  ~LineLimiter();

  LineLimiter(const LineLimiter&) = delete;
  LineLimiter& operator=(const LineLimiter&) = delete;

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
  /// The thread of a limiter given a clock: writes each count once its window has ended.
  void reportWhenDue() QEV_EXCLUDES(m_mutex);

  const std::string m_source;
  const unsigned m_linesPerWindow;
  LineLimiter* const m_total;
  mutable qev::Mutex m_mutex;
  std::chrono::steady_clock::time_point m_windowStart QEV_GUARDED_BY(m_mutex){};
  unsigned m_passed QEV_GUARDED_BY(m_mutex) = 0;
  /// The lines left out since the last count and the most severe priority among them (the
  /// smallest value).
  Count m_leftOut QEV_GUARDED_BY(m_mutex);
  /// When the count is written by itself: the end of the window in which its first line was
  /// left out.
  std::chrono::steady_clock::time_point m_countDue QEV_GUARDED_BY(m_mutex){};
  /// Empty for a limiter without a thread.
  const Clock m_clock;
  /// A count began, or the limiter ends.
  std::condition_variable m_countStarted;
  bool m_ending QEV_GUARDED_BY(m_mutex) = false;
  /// Last: started once everything it touches is there.
  std::thread m_reporter;
};

}  // namespace Logging
