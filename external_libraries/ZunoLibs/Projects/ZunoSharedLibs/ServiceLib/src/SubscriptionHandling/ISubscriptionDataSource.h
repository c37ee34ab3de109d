#pragma once

#include "SubscriptionHandling/ChangeOrigin.h"

namespace Zuno {
namespace Command {
class WebSocketResponseObject;
}

namespace Service {

class SubscriptionRequest;
struct SubscriptionSubscribingEventPayload;

/// Where subscriptions get their data: it fills a notification for the subscribed URL and
/// vets each new subscription before it is stored. A subscription holds its data source as a
/// plain pointer and never deletes it.
///
/// Threads: called from the threads of the subscription engine (WebSocket request handling,
/// change reports, the updater). An implementation may hand the work to its service's data
/// thread and wait for it, so it is never called while a subscription's lock is held.
class ISubscriptionDataSource
{
public:
  virtual ~ISubscriptionDataSource() = default;

  /// Fills the notification with the current data of the subscribed URL; false when it cannot.
  /// origin: whose change the load serves; one for what the application wrote goes ahead of the
  /// clients' work where the implementation queues it.
  virtual bool fetchData(const SubscriptionRequest& subscription, Command::WebSocketResponseObject& notification,
                         ChangeOrigin origin) const = 0;
  /// Refuses a new subscription by cancelling the payload's subscription; leaving its cancel
  /// error at 0 accepts it. Runs on the thread that adds the subscription.
  virtual void checkNewSubscription(SubscriptionSubscribingEventPayload& payload) = 0;
};

}  // namespace Service
}  // namespace Zuno
