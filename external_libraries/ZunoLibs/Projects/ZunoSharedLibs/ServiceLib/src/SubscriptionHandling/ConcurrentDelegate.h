#pragma once

#include <atomic>

#include <Poco/AbstractDelegate.h>

namespace Zuno {
namespace Service {

/// A delegate to a member function taking the event's payload, which may run on several
/// threads at once. Poco's own delegate holds a lock of its own for the whole call, so two
/// threads raising one event wait for each other: a listener that waits for the service's data
/// thread (the trigger's vetting of a new subscription) would then block the data thread when
/// it subscribes too (autosubscribe after a change). Disabling it lets a call under way finish;
/// the receiver must outlive the event's raisings.
///
/// Threads: any; the receiver is an atomic pointer.
template <class Receiver, class Payload>
class ConcurrentDelegate : public Poco::AbstractDelegate<Payload>
{
public:
  using Method = void (Receiver::*)(Payload&);

  ConcurrentDelegate(Receiver* receiver, Method method) : m_receiver(receiver), m_method(method) {}
  ConcurrentDelegate(const ConcurrentDelegate& other)
    : Poco::AbstractDelegate<Payload>(other), m_receiver(other.m_receiver.load()), m_method(other.m_method)
  {
  }
  ConcurrentDelegate& operator=(const ConcurrentDelegate&) = delete;

  bool notify(const void*, Payload& payload) override
  {
    Receiver* const receiver = m_receiver.load();
    if (receiver == nullptr)
    {
      return false;
    }
    (receiver->*m_method)(payload);
    return true;
  }

  bool equals(const Poco::AbstractDelegate<Payload>& other) const override
  {
    const auto* delegate = dynamic_cast<const ConcurrentDelegate*>(other.unwrap());
    return delegate != nullptr && delegate->m_receiver.load() == m_receiver.load() && delegate->m_method == m_method;
  }

  Poco::AbstractDelegate<Payload>* clone() const override { return new ConcurrentDelegate(*this); }

  void disable() override { m_receiver = nullptr; }

private:
  std::atomic<Receiver*> m_receiver;
  const Method m_method;
};

/// The delegate of the receiver's method.
template <class Receiver, class Payload>
ConcurrentDelegate<Receiver, Payload> concurrentDelegate(Receiver* receiver, void (Receiver::*method)(Payload&))
{
  return ConcurrentDelegate<Receiver, Payload>(receiver, method);
}

}  // namespace Service
}  // namespace Zuno
