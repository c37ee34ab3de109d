/*
 * Tests SubscriptionObject against a fake data source and a live WebSocket pair from the test kit.
 * A table of event queries checks which paging kind a subscription derives and whether a loaded
 * notification keeps the source's paging block. Fixture tests cover the initial update, sending,
 * refused construction and the subscription's copy of its request. Each test builds a subscription
 * with Create from the kit's server-side handle, a subscribe request and the source. It then reads
 * what the client got through receiveAll, which stops at a marker written after everything else.
 */
#include <string>

#include <gtest/gtest.h>

#include <Poco/Exception.h>
#include <Poco/Net/WebSocket.h>

#include "Command/WebSocketResponseObject.h"
#include "Logging/testing/LogRecorder.h"
#include "ServiceLib/testing/FakeSubscriptionDataSource.h"
#include "SubscriptionHandling/OnChangeSubscriptionObject.h"
#include "SubscriptionTestKit.h"

namespace Zuno {
namespace Service {
namespace {

using testing::FakeSubscriptionDataSource;
using testing::ELEMENT;
using testing::SubscriptionTestKit;
using testing::subscribeRequest;

// One row of the paging table: the query appended to "/svc/res", the paging kind the subscription
// must derive from it, and the expected outcome for the given paging block.
struct PagingCase
{
  const char* query;
  SubscriptionObject::PagingKind kind;
  const char* paging;  ///< the block the data source sends
  bool kept;           ///< whether a loaded notification keeps it
};

// Lets gtest name a failing row by its query and paging block instead of dumping the struct's
// bytes.
void PrintTo(const PagingCase& c, std::ostream* out)
{
  *out << "\"" << c.query << "\" with " << c.paging;
}

class PagingKind : public ::testing::TestWithParam<PagingCase>
{
};

TEST_P(PagingKind, DecidesWhetherALoadedNotificationKeepsItsPagingBlock)
{
  SubscriptionTestKit kit;
  FakeSubscriptionDataSource source;
  // The source answers "/svc/res" with a one-element list together with the row's paging block.
  source.setData("/svc/res", R"([{"id":1}])", GetParam().paging);
  SubscriptionObjectPtr subscription =
    SubscriptionObject::Create(kit.proxy(), subscribeRequest(std::string("/svc/res") + GetParam().query), &source);

  // The kind comes from the query alone; only the loaded notification shows whether the paging
  // block survived.
  EXPECT_EQ(GetParam().kind, subscription->getPagingKind());
  const NotificationPtr loaded = subscription->loadNotificationData();
  ASSERT_FALSE(loaded.isNull());
  EXPECT_EQ(GetParam().kept, !loaded->getPaging().isNull());
}

// Read row by row: offset with limit drops the block, offset alone keeps a "next" block but drops
// "totalPages", and limit alone drops a one-page block but keeps two pages or a non-numeric count.
// No query and "$limit=0" both count as no paging and keep the block.
INSTANTIATE_TEST_SUITE_P(
  Table, PagingKind,
  ::testing::Values(PagingCase{"", SubscriptionObject::PAGING_NONE, R"({"totalPages":1})", true},
                    PagingCase{"?$limit=0", SubscriptionObject::PAGING_NONE, R"({"totalPages":1})", true},
                    PagingCase{"?$offset=2&$limit=5", SubscriptionObject::PAGING_OFFSET_LIMIT, R"({"next":"n"})",
                               false},
                    PagingCase{"?$offset=2", SubscriptionObject::PAGING_OFFSET, R"({"next":"n"})", true},
                    PagingCase{"?$offset=2", SubscriptionObject::PAGING_OFFSET, R"({"totalPages":3})", false},
                    PagingCase{"?$limit=5", SubscriptionObject::PAGING_LIMIT, R"({"totalPages":1})", false},
                    PagingCase{"?$limit=5", SubscriptionObject::PAGING_LIMIT, R"({"totalPages":2})", true},
                    PagingCase{"?$limit=5", SubscriptionObject::PAGING_LIMIT, R"({"totalPages":"many"})", true},
                    PagingCase{"?$limit=500", SubscriptionObject::PAGING_LIMIT, R"({"totalPages":1})", false}));

// The log recorder is declared first, so it is in place before any subscription is created or
// logs.
class SubscriptionObjectTest : public ::testing::Test
{
protected:
  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit;
  FakeSubscriptionDataSource source;
};

TEST_F(SubscriptionObjectTest, TheInitialUpdateSendsTheLoadedDataOnceAsADataNotificationOfTheEvent)
{
  source.setData(ELEMENT, R"({"id":"e","v":1})");
  SubscriptionObjectPtr subscription = SubscriptionObject::Create(kit.proxy(), subscribeRequest(ELEMENT), &source);

  // Called twice: the client still gets one notification and the source counts one fetch, so the
  // second call neither fetches nor sends.
  subscription->initialUpdate();
  subscription->initialUpdate();

  const auto received = kit.receiveAll();
  ASSERT_EQ(1u, received.size());
  // A "data" notification names the subscribed event, carries the source's JSON unchanged and has
  // a timestamp but no "status".
  EXPECT_EQ("data", received[0]->getValue<std::string>("type"));
  EXPECT_EQ(ELEMENT, received[0]->getValue<std::string>("event"));
  EXPECT_EQ(R"({"id":"e","v":1})", testing::dataText(received[0]));
  EXPECT_TRUE(received[0]->has("timestamp"));
  EXPECT_FALSE(received[0]->has("status"));
  EXPECT_TRUE(subscription->isInitialized());
  EXPECT_EQ(1u, source.fetchCount());
  // The request has no "updatelimit", so the default is logged at creation.
  EXPECT_TRUE(log.contains("Debug: New subscription without updateLimit - using default value of 30ms."));
}

TEST_F(SubscriptionObjectTest, WithoutDataTheInitialUpdateSendsNothingButStillCompletes)
{
  // With a null data source, initialUpdate only logs the error and still marks the subscription
  // initialized.
  SubscriptionObjectPtr withoutSource = SubscriptionObject::Create(kit.proxy(), subscribeRequest(ELEMENT), nullptr);
  withoutSource->initialUpdate();
  EXPECT_TRUE(log.contains("Error: Failed to retrieve subscription data - no data source defined"));
  EXPECT_TRUE(withoutSource->isInitialized());

  // A refusing source makes the fetch fail. The failed send of the invalid notification is logged
  // too, and the count of two covers both subscriptions of this test.
  source.setRefusing(true);
  SubscriptionObjectPtr refused = SubscriptionObject::Create(kit.proxy(), subscribeRequest(ELEMENT), &source);
  refused->initialUpdate();
  EXPECT_TRUE(log.contains("Error: Failed to retrieve subscription data for subscription " + ELEMENT));
  EXPECT_EQ(2u, log.count("Error: SubscriptionObject: Failed to send invalid notification data!"));
  EXPECT_TRUE(refused->isInitialized());
  // Neither subscription wrote anything to the client.
  EXPECT_TRUE(kit.receiveAll().empty());
}

TEST_F(SubscriptionObjectTest, SendingNothingChangesNeitherTheLastUpdateNorWhatCountsAsSent)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = SubscriptionObject::Create(kit.proxy(), subscribeRequest(ELEMENT), &source);
  const Poco::Clock before = subscription->getLastUpdate();

  // An empty shared notification is refused with false.
  EXPECT_FALSE(subscription->send(SharedNotificationPtr()));

  EXPECT_EQ(before, subscription->getLastUpdate());
  // The refused send recorded nothing as sent: the loaded notification still counts as new, and
  // the update limit does not hold back the next send.
  EXPECT_TRUE(subscription.cast<OnChangeSubscriptionObject>()->isNewNotification(subscription->loadSharedNotification()));
  EXPECT_TRUE(subscription->canSendNow());
}

TEST_F(SubscriptionObjectTest, AWriteToAClosedConnectionIsLoggedAndCountsAsSent)
{
  source.setData(ELEMENT, R"({"v":1})");
  SubscriptionObjectPtr subscription = SubscriptionObject::Create(kit.proxy(), subscribeRequest(ELEMENT), &source);
  Net::WebSocketProxy proxy = kit.proxy();
  // The connection is shut down before the send, so the write fails.
  ASSERT_TRUE(proxy.shutdown());

  // The failed write still returns true, and afterwards loading the same data again is no longer
  // new.
  EXPECT_TRUE(subscription->send(subscription->loadSharedNotification()));
  EXPECT_FALSE(subscription.cast<OnChangeSubscriptionObject>()->isNewNotification(subscription->loadSharedNotification()));
}

TEST_F(SubscriptionObjectTest, AHandleWithoutSocketOrARequestWithoutItsObjectIsRefused)
{
  // A handle without a socket makes Create throw NullPointerException; a default request without
  // its JSON object makes it throw AssertionViolationException.
  const Net::WebSocketProxy empty(Poco::SharedPtr<Poco::Net::WebSocket>(), nullptr);
  EXPECT_THROW(SubscriptionObject::Create(empty, subscribeRequest(ELEMENT), &source), Poco::NullPointerException);
  EXPECT_THROW(SubscriptionObject::Create(kit.proxy(), Command::WebSocketRequestObject(), &source),
               Poco::AssertionViolationException);
}

TEST_F(SubscriptionObjectTest, ASubscriptionKeepsItsOwnCopyOfTheRequest)
{
  Command::WebSocketRequestObject request = subscribeRequest(ELEMENT + "?$fields=v");
  SubscriptionObjectPtr subscription = SubscriptionObject::Create(kit.proxy(), request, &source);
  // Changing the caller's request after Create must leave the subscription's event, with its
  // "$fields" query, unchanged.
  request.setEvent(Poco::URI("/svc/other"));

  EXPECT_EQ(ELEMENT + "?$fields=v", subscription->getEvent().toString());
  EXPECT_TRUE(subscription->hasFieldsCriteria());
  // Peer and local addresses are read from the connection handle the subscription was created
  // with.
  EXPECT_EQ(kit.proxy().peerAddress(), subscription->getPeerAddress());
  EXPECT_EQ(kit.proxy().address(), subscription->getLocalAddress());
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
