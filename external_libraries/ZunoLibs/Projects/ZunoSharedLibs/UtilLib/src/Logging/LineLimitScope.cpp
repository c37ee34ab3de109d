#include "Logging/LineLimitScope.h"

#include "Logging/LineLimiter.h"

namespace Logging {

namespace {
thread_local const LineLimitScope* currentScope = nullptr;
}  // namespace

LineLimitScope::LineLimitScope(LineLimiter& limiter, const Clock& clock)
  : m_limiter(limiter), m_clock(clock), m_outer(currentScope)
{
  currentScope = this;
}

LineLimitScope::~LineLimitScope()
{
  currentScope = m_outer;
}

bool LineLimitScope::admits(Poco::Message::Priority priority)
{
  const LineLimitScope* scope = currentScope;
  return scope == nullptr || scope->m_limiter.admit(priority, scope->m_clock());
}

}  // namespace Logging
