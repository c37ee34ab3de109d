#pragma once

namespace Zuno {
namespace Service {

class SubscriptionObject;

/// Payload of the event raised after a subscription was stored and registered with the updater.
/// Built by the raising side for one raising and handed to the listeners by reference on that
/// thread; it does not own the subscription and lives no longer than the raising.
struct SubscriptionAddedEventPayload
{
  SubscriptionObject& subscription;
};

}  // namespace Service
}  // namespace Zuno
