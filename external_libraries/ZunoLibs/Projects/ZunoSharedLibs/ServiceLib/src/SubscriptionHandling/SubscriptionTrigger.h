#pragma once

#include "SubscriptionHandling/ISubscriptionDataSource.h"

namespace Zuno {
namespace Service {

/// The base of a service's subscription trigger, the one data source of the service's
/// subscriptions; the service database's trigger fetches and vets on the service's data.
///
/// Threads: as ISubscriptionDataSource.
class SubscriptionTrigger : public ISubscriptionDataSource
{
public:
  SubscriptionTrigger() = default;
  ~SubscriptionTrigger() override;

  SubscriptionTrigger(const SubscriptionTrigger&) = delete;
  SubscriptionTrigger& operator=(const SubscriptionTrigger&) = delete;
};

}  // namespace Service
}  // namespace Zuno
