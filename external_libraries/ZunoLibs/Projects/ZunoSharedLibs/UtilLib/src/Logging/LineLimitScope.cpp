/*
 * Keeps a per-thread chain of scopes: a scope with a limiter makes itself current on construction
 * and restores its outer scope on destruction, and admits asks only the innermost one.
 */
#include "Logging/LineLimitScope.h"

#include "Logging/LineLimiter.h"

namespace Logging {

namespace {
thread_local const LineLimitScope* currentScope = nullptr;
}  // namespace

LineLimitScope::LineLimitScope(LineLimiter& limiter, const Clock& clock) : m_limiter(&limiter), m_clock(clock)
{
  enter();
}

LineLimitScope::LineLimitScope(const LineLimitRoute& route)
  : m_held(route.limiter.lock()), m_limiter(m_held.get()), m_clock(route.clock)
{
  enter();
}

LineLimitScope::~LineLimitScope()
{
  if (m_limiter != nullptr)
  {
    currentScope = m_outer;
  }
}

void LineLimitScope::enter()
{
  if (m_limiter != nullptr)
  {
    m_outer = currentScope;
    currentScope = this;
  }
}

bool LineLimitScope::admits(Poco::Message::Priority priority)
{
  const LineLimitScope* scope = currentScope;
  // A scope that found no limiter never entered the chain, so the current scope always has a
  // limiter here.
  return scope == nullptr || scope->m_limiter->admit(priority, scope->m_clock());
}

}  // namespace Logging
