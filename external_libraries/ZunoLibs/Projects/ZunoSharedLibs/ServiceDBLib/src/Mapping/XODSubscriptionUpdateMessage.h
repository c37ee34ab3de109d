#pragma once

#include <Poco/SharedPtr.h>
#include <Poco/SynchronizedObject.h>

#include "Message/DataWaitMessageBase.h"

namespace Zuno {
namespace Command {
class WebSocketResponseObject;
}
namespace JSONDataCache {
class JSONDataCache;
}
namespace Service {
class SubscriptionRequest;
}

/// Fetches a subscription's notification data on the data thread, into the requester's
/// Parameter, then wakes the requester, who keeps the Parameter and what it names alive until
/// then.
class XODSubscriptionUpdateMessage : public Util::DataWaitMessageBase
{
public:
  struct Parameter
  {
    Parameter(JSONDataCache::JSONDataCache& cache, const Service::SubscriptionRequest& subscription,
              Command::WebSocketResponseObject& notification)
      : cache(cache), subscription(subscription), notification(notification)
    {
    }

    bool result = false;
    JSONDataCache::JSONDataCache& cache;
    const Service::SubscriptionRequest& subscription;
    Command::WebSocketResponseObject& notification;
  };

  XODSubscriptionUpdateMessage(Parameter* parameter, Poco::SharedPtr<Poco::SynchronizedObject> sync);

  void processData() override;

protected:
  ~XODSubscriptionUpdateMessage() override;

private:
  Parameter* m_parameter;
};

}  // namespace Zuno
