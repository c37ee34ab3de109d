#pragma once

namespace Zuno {
namespace Service {

class SubscriptionRequest;

/// The payload of the event raised for a new subscription before it is stored: a listener
/// refuses the subscription by cancelling it. Lives no longer than that raising.
struct SubscriptionSubscribingEventPayload
{
  SubscriptionRequest& subscription;
};

}  // namespace Service
}  // namespace Zuno
