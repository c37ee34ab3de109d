#pragma once

#include <atomic>

#include <Poco/BasicEvent.h>
#include <Poco/Mutex.h>

#include "OEMInterface/IVisitor.h"

namespace OEMInterface {

/// What the caller of a binding holds (through Poco::AutoPtr): the binding lives as long as
/// this reference-counted context.
///
/// The count starts at 1. A host handler takes its keep-alive reference with tryDuplicate,
/// which never revives a context whose last reference is already gone: a release racing with
/// a host event then lets the destructor run while the handler backs off.
class BindContext : private IVisitor
{
public:
  BindContext() = default;
  BindContext(const BindContext&) = delete;
  BindContext& operator=(const BindContext&) = delete;

  void duplicate() const { m_references.fetch_add(1); }
  void release() const;
  int referenceCount() const { return m_references.load(); }

  /// Adds a reference unless the last one is gone already.
  bool tryDuplicate() const
  {
    int count = m_references.load();
    while (count > 0)
    {
      if (m_references.compare_exchange_weak(count, count + 1))
      {
        return true;
      }
    }
    return false;
  }

  /// Counts the call and raises triggeredEvent with this context.
  void trigger();

  int triggerCount() const { return m_triggerCount.load(); }

  Poco::BasicEvent<BindContext*, Poco::FastMutex> triggeredEvent;

protected:
  virtual ~BindContext() = default;

private:
  void visitCall(const UntypedCallbackEntry&) override {}

  mutable std::atomic<int> m_references{1};
  std::atomic<int> m_triggerCount{0};
};

}  // namespace OEMInterface
