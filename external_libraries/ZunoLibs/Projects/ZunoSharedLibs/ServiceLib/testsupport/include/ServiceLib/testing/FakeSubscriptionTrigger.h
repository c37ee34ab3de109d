#pragma once
// The subscription trigger of the tests: a data source that answers from a table, counts the
// subscriptions it vets (accepting each) and can be told to fail every fetch.

#include <atomic>

#include <Poco/Exception.h>

#include "ServiceLib/testing/FakeSubscriptionDataSource.h"
#include "SubscriptionHandling/SubscriptionTrigger.h"

namespace Zuno {
namespace Service {
namespace testing {

/// Threads: any; see FakeSubscriptionDataSource.
class FakeSubscriptionTrigger : public SubscriptionTrigger
{
public:
  /// The table's data, or Poco::IOException "broken" while broken.
  bool fetchData(const SubscriptionRequest& subscription, Command::WebSocketResponseObject& notification,
                 ChangeOrigin origin) const override
  {
    if (broken)
    {
      throw Poco::IOException("broken");
    }
    return source.fetchData(subscription, notification, origin);
  }
  void checkNewSubscription(SubscriptionSubscribingEventPayload&) override { ++vetted; }

  FakeSubscriptionDataSource source;
  std::atomic<bool> broken{false};
  std::atomic<int> vetted{0};
};

}  // namespace testing
}  // namespace Service
}  // namespace Zuno
