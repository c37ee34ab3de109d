#pragma once

#include <Poco/AbstractDelegate.h>
#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/SharedPtr.h>

namespace OEMInterface {

/// One delegate of any payload type behind a single type: a shared pointer to a
/// Poco::AbstractDelegate of the payload, held in a dynamic value.
class GenericDelegate
{
public:
  GenericDelegate() = default;

  template <typename P>
  explicit GenericDelegate(const Poco::SharedPtr<Poco::AbstractDelegate<P>>& delegate) : m_value(delegate)
  {
  }

  GenericDelegate(const GenericDelegate&) = default;
  GenericDelegate& operator=(const GenericDelegate&) = default;
  ~GenericDelegate() { clear(); }

  /// Calls the held delegate of P; nothing when empty. A delegate of another payload type
  /// throws Poco::BadCastException, a null one Poco::NullPointerException.
  template <typename P>
  void notify(const void* sender, P& payload) const
  {
    if (m_value.isEmpty())
    {
      return;
    }
    auto delegate = m_value.extract<Poco::SharedPtr<Poco::AbstractDelegate<P>>>();
    if (delegate.isNull())
    {
      throw Poco::NullPointerException();
    }
    delegate->notify(sender, payload);
  }

  void clear()
  {
    m_value = Poco::Dynamic::Var();
    m_value.empty();
  }

  bool isEmpty() const { return m_value.isEmpty(); }

private:
  Poco::Dynamic::Var m_value;
};

}  // namespace OEMInterface
