#pragma once

#include <Poco/Bugcheck.h>
#include <Poco/Delegate.h>
#include <Poco/Exception.h>

#include "SubscriptionHandling/ISubscriptionInterface.h"
#include "SubscriptionHandling/SubscriptionTrigger.h"

namespace Zuno {
namespace Service {

class SubscriptionObject;

/// Hands out the service's subscription trigger: as the data source of every new subscription
/// (getSource) and as a delegate to its sendUpdate (createDelegate).
///
/// Threads: read on the WebSocket connection manager's worker; the trigger must outlive the
/// factory's use.
class ISubscriptionDelegateFactory
{
public:
  virtual ~ISubscriptionDelegateFactory() = default;

  virtual SubscriptionTrigger* getSource() const = 0;

  virtual Poco::Delegate<ISubscriptionInterface, SubscriptionObject*, false> createDelegate()
  {
    return Poco::delegate(static_cast<ISubscriptionInterface*>(getSource()), &ISubscriptionInterface::sendUpdate);
  }
};

/// The factory over one trigger, which it does not own.
class DefaultSubscriptionDelegateFactory : public ISubscriptionDelegateFactory
{
public:
  explicit DefaultSubscriptionDelegateFactory(SubscriptionTrigger* trigger) : m_trigger(trigger) {}

  /// Poco::BugcheckException "SubscriptionTrigger not available" without a trigger.
  SubscriptionTrigger* getSource() const override
  {
    if (m_trigger == nullptr)
    {
      throw Poco::BugcheckException("SubscriptionTrigger not available");
    }
    return m_trigger;
  }

private:
  SubscriptionTrigger* const m_trigger;
};

}  // namespace Service
}  // namespace Zuno
