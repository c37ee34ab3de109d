#pragma once

namespace Zuno {
namespace Service {

class SubscriptionRequest;

/// Payload of the event raised for a new subscription before it is stored: a listener refuses
/// the subscription by cancelling it (SubscriptionRequest::cancel). The subscription object is
/// handed over as its request part, which is all a vetting listener reads or changes.
/// Built by the raising side for one raising and handed to the listeners by reference on that
/// thread; it does not own the subscription and lives no longer than the raising.
struct SubscriptionSubscribingEventPayload
{
  SubscriptionRequest& subscription;
};

}  // namespace Service
}  // namespace Zuno
