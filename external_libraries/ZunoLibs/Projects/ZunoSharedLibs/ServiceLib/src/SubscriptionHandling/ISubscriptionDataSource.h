#pragma once

namespace Zuno {
namespace Command {
class WebSocketResponseObject;
}

namespace Service {

class SubscriptionRequest;
struct SubscriptionSubscribingEventPayload;

/// Where subscriptions get their data: it fills a notification for the subscribed URL and
/// vets each new subscription before it is stored.
///
/// Threads: called from the threads of the subscription engine; an implementation may hand
/// the work to its service's data thread and wait, so it is never called under a
/// subscription's lock.
class ISubscriptionDataSource
{
public:
  virtual ~ISubscriptionDataSource() = default;

  /// True when the notification was filled for the subscribed URL.
  virtual bool fetchData(const SubscriptionRequest& subscription,
                         Command::WebSocketResponseObject& notification) const = 0;
  /// Refuses a new subscription by cancelling it; leaving it uncancelled accepts it.
  virtual void checkNewSubscription(SubscriptionSubscribingEventPayload& payload) = 0;
};

}  // namespace Service
}  // namespace Zuno
