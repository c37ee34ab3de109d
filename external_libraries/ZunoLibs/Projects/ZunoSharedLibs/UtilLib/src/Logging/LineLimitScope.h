#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <Poco/Message.h>

namespace Logging {

class LineLimiter;
struct LineLimitRoute;

/// While it lives, the facade's Warning and Error lines of the calling thread, and its Info
/// lines written with ZUNO_LOG_INFO_LIMITED, go through one LineLimiter: the lines that a
/// piece of work done for one peer writes (however deep in the libraries they are written) are
/// held back as that peer's lines. Outside a scope nothing changes and a line costs one
/// thread-local read more. Scopes nest; the innermost one holds until it ends.
///
/// Work that a peer asked for may be done later on another thread (a subscription's load on the
/// data thread): it carries a LineLimitRoute there and opens its scope with it.
///
/// Threads: a scope belongs to the thread that made it and ends on it; limiter and clock must
/// outlive it and are used on that thread only while it lives.
class LineLimitScope
{
public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  /// The clock is read only when a line comes.
  LineLimitScope(LineLimiter& limiter, const Clock& clock);
  /// Holds the limiter of the route while it lives, when the limiter is still there; otherwise
  /// (the peer has gone, or the route is empty) the scope routes nothing and the lines of the
  /// thread stay as they are.
  explicit LineLimitScope(const LineLimitRoute& route);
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
  void enter();

  /// Keeps a limiter reached by a route from going while its lines pass it.
  const std::shared_ptr<LineLimiter> m_held;
  LineLimiter* const m_limiter;
  const Clock& m_clock;
  const LineLimitScope* m_outer = nullptr;
};

/// Where the lines of work done for a peer go, as that work carries it to the thread that does
/// it: the peer's limiter, which the route does not keep alive (a peer gone takes it along), and
/// the clock of its windows. Copies share the limiter.
///
/// Threads: a route is only read once made; any thread may open a scope with it. The limiter's
/// owner must let it go on the terms of its own (its deleter may run on the thread whose scope
/// held it last, so it must not depend on the owner).
struct LineLimitRoute
{
  std::weak_ptr<LineLimiter> limiter;
  LineLimitScope::Clock clock;
};

}  // namespace Logging
