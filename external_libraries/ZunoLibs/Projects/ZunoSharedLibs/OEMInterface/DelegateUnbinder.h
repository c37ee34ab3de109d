#pragma once

#include <Poco/BasicEvent.h>
#include <Poco/Delegate.h>
#include <Poco/Mutex.h>

namespace OEMInterface {

/// Removes one delegate from one event.
class IDelegateUnbinder
{
public:
  virtual ~IDelegateUnbinder() = default;
  virtual void unbind() = 0;
  /// From now on the event is never touched (it may be gone).
  virtual void skip() = 0;
};

/// Removes the handler method of a receiver from an event, on unbind and on destruction.
template <typename TArgs, typename TObj>
class DelegateUnbinder : public IDelegateUnbinder
{
public:
  using Event = Poco::BasicEvent<TArgs, Poco::FastMutex>;
  using Handler = void (TObj::*)(TArgs&);

  DelegateUnbinder(Event* event, TObj* receiver, Handler handler) : m_event(event), m_delegate(receiver, handler) {}

  ~DelegateUnbinder() override
  {
    if (!m_skipped)
    {
      *m_event -= m_delegate;
    }
  }

  void unbind() override
  {
    if (!m_skipped)
    {
      *m_event -= m_delegate;
    }
  }

  void skip() override { m_skipped = true; }

private:
  Event* m_event;
  Poco::Delegate<TObj, TArgs, false> m_delegate;
  bool m_skipped = false;
};

}  // namespace OEMInterface
