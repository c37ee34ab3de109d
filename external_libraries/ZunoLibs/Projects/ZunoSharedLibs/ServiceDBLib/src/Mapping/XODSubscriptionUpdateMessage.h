#pragma once

#include <Poco/SharedPtr.h>
#include <Poco/SynchronizedObject.h>

#include "Command/WebSocketResponseObject.h"
#include "Message/DataWaitMessageBase.h"
#include "SubscriptionHandling/SubscriptionRequest.h"

namespace Zuno {
namespace JSONDataCache {
class JSONDataCache;
}

/// Fetches a subscription's notification data on the data thread into a Parameter shared with
/// the requester, then wakes the requester. The Parameter holds its own copies of the request
/// and the notification, since a requester whose wait ran out no longer holds its own; the
/// requester reads it only after it was woken. The cache must outlive the data thread.
class XODSubscriptionUpdateMessage : public Util::DataWaitMessageBase
{
public:
  struct Parameter
  {
    Parameter(JSONDataCache::JSONDataCache& cache, const Service::SubscriptionRequest& subscription,
              const Command::WebSocketResponseObject& notification)
      : cache(cache), subscription(subscription), notification(notification)
    {
    }

    bool result = false;
    JSONDataCache::JSONDataCache& cache;
    const Service::SubscriptionRequest subscription;
    Command::WebSocketResponseObject notification;
  };

  XODSubscriptionUpdateMessage(const Poco::SharedPtr<Parameter>& parameter,
                               Poco::SharedPtr<Poco::SynchronizedObject> sync);

  void processData() override;

protected:
  ~XODSubscriptionUpdateMessage() override;

private:
  Poco::SharedPtr<Parameter> m_parameter;
};

}  // namespace Zuno
