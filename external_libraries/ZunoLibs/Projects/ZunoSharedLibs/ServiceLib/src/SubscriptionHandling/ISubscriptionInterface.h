#pragma once

#include "SubscriptionHandling/ISubscriptionDataSource.h"

namespace Zuno {
namespace Service {

class SubscriptionObject;

/// A data source through which a subscription can also be asked to refresh itself.
///
/// Threads: as ISubscriptionDataSource; sendUpdate loads data and may wait for the data thread.
class ISubscriptionInterface : public ISubscriptionDataSource
{
public:
  /// Makes the subscription load its data and send or schedule its update.
  virtual void sendUpdate(SubscriptionObject*& subscription) = 0;
};

}  // namespace Service
}  // namespace Zuno
