/*
 * Checks SubscriptionEventFilter, which holds Poco delegates for subscription additions and
 * removals keyed by URL path and, once connected to a SubscriptionManager, passes on that
 * manager's events for matching paths only. The fixture drives a real manager with a fake data
 * source. Two Listener instances write into one shared trace, so the order of calls across
 * delegates is visible, and a LogRecorder captures the warnings that refused registrations log.
 */
#include "SubscriptionHandling/SubscriptionEventFilter.h"

#include <string>
#include <vector>

#include <Poco/Delegate.h>
#include <gtest/gtest.h>

#include "Logging/testing/LogRecorder.h"
#include "ServiceLib/testing/FakeSubscriptionDataSource.h"
#include "SubscriptionHandling/SubscriptionManager.h"
#include "SubscriptionTestKit.h"

namespace Zuno {
namespace Service {
namespace {

using testing::ELEMENT;
using testing::FakeSubscriptionDataSource;
using testing::SubscriptionTestKit;
using testing::subscribeRequest;

/// Listeners that write what they were told into one trace.
struct Listener
{
  std::string name;
  // A reference to the fixture's vector, so every listener appends to the same trace in call
  // order.
  std::vector<std::string>& trace;
  void added(SubscriptionAddedEventPayload&) { trace.push_back(name + " added"); }
  void removed(SubscriptionRemovedEventPayload&) { trace.push_back(name + " removed"); }
};

class SubscriptionEventFilterTest : public ::testing::Test
{
protected:
  // Adding and then at once removing gives exactly one added and one removed event for that
  // event's path.
  void subscribeAndUnsubscribe(const std::string& event)
  {
    manager.addSubscription(kit.proxy(), subscribeRequest(event), &source);
    manager.removeSubscription(kit.proxy(), subscribeRequest(event));
  }

  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit;
  FakeSubscriptionDataSource source;
  SubscriptionManager manager;
  SubscriptionEventFilter filter;
  std::vector<std::string> trace;
  // Declared after trace, so the reference each binds refers to a vector that is already
  // constructed.
  Listener first{"first", trace};
  Listener second{"second", trace};
};

TEST_F(SubscriptionEventFilterTest, DelegatesOfAPathAreToldInTheirOrderWhateverTheQueryAndOthersNot)
{
  const Command::UrlPath path(ELEMENT);
  EXPECT_TRUE(filter.registerEvent(path, Poco::delegate(&first, &Listener::added)));
  EXPECT_TRUE(filter.registerEvent(path, Poco::delegate(&second, &Listener::added)));
  EXPECT_TRUE(filter.registerEvent(path, Poco::delegate(&first, &Listener::removed)));
  // The same delegate on the same path again is refused and logged once as a duplicate; a path one
  // level deeper is refused as an invalid URI.
  EXPECT_FALSE(filter.registerEvent(path, Poco::delegate(&first, &Listener::added)));
  EXPECT_FALSE(filter.registerEvent(Command::UrlPath("/svc/res/a/b/c"), Poco::delegate(&first, &Listener::added)));
  // Removing a delegate never registered returns false.
  EXPECT_FALSE(filter.removeEvent(Command::UrlPath("/svc/res"), Poco::delegate(&first, &Listener::added)));
  filter.connect(manager);

  // The query does not keep the element from matching its path, while the collection path reaches
  // no listener; the trace shows registration order.
  subscribeAndUnsubscribe(ELEMENT + "?$fields=v");
  subscribeAndUnsubscribe("/svc/res");
  EXPECT_EQ((std::vector<std::string>{"first added", "second added", "first removed"}), trace);
  EXPECT_EQ(1u, log.count("Warning: duplicate event-filter registration of addition for URI: \"" + ELEMENT +
                          "\""));
  EXPECT_EQ(1u, log.count("Warning: can't register event-filter of addition for invalid URI: "
                          "\"/svc/res/a/b/c\""));

  filter.disconnect(manager);
  // After disconnect the filter hears nothing more, so the trace stays at three, but the
  // registrations remain and can still be removed.
  subscribeAndUnsubscribe(ELEMENT);
  EXPECT_EQ(3u, trace.size());
  EXPECT_TRUE(filter.removeEvent(path, Poco::delegate(&second, &Listener::added)));
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
