#pragma once

#include <chrono>
#include <functional>

#include <Poco/Message.h>

namespace Logging {

class LineLimiter;

/// While it lives, the facade's Warning and Error lines of the calling thread, and its Info
/// lines written with ZUNO_LOG_INFO_LIMITED, go through one LineLimiter: the lines that a
/// piece of work done for one peer writes (however deep in the libraries they are written) are
/// held back as that peer's lines. Outside a scope nothing changes and a line costs one
/// thread-local read more. Scopes nest; the innermost one holds until it ends.
///
/// Threads: a scope belongs to the thread that made it and ends on it; limiter and clock must
/// outlive it and are used on that thread only while it lives.
class LineLimitScope
{
public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  /// The clock is read only when a line comes.
  LineLimitScope(LineLimiter& limiter, const Clock& clock);
  ~LineLimitScope();

  LineLimitScope(const LineLimitScope&) = delete;
  LineLimitScope& operator=(const LineLimitScope&) = delete;

  /// The priorities a scope holds back (the Info lines of ZUNO_LOG_INFO_LIMITED besides).
  static constexpr bool limits(Poco::Message::Priority priority)
  {
    return priority == Poco::Message::PRIO_ERROR || priority == Poco::Message::PRIO_WARNING;
  }

  /// Whether the calling thread may write a line of the priority now: always outside a scope.
  static bool admits(Poco::Message::Priority priority);

private:
  LineLimiter& m_limiter;
  const Clock& m_clock;
  const LineLimitScope* m_outer;
};

}  // namespace Logging
