/*
 * Tests WebsocketSubsystem against the process-wide ApplicationServices registry: creation with
 * and without a trigger, initialisation publishing the trigger and a connection manager, refusal
 * of a second subsystem, and withdrawal on uninitialise. Two tests drive a real websocket test
 * server and client and check the log lines written when a connection closes, read through the
 * fixture's LogRecorder.
 */
#include "WebsocketSubsystem.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "ApplicationServices/ApplicationServices.h"
#include "CommunicationLib/testing/WebsocketTestKit.h"
#include "Logging/testing/LogRecorder.h"
#include "ServiceLib/testing/FakeSubscriptionTrigger.h"
#include "SubscriptionHandling/SubscriptionTrigger.h"
#include "Websocket/WebsocketConnectionManager.h"

namespace Zuno {
namespace Service {
namespace {

using testing::FakeSubscriptionTrigger;

class WebsocketSubsystemTest : public ::testing::Test
{
protected:
  // Clears every published service, so a test that stops midway leaves no trigger or manager for
  // the next one.
  void TearDown() override { ApplicationServices::clear(); }

  static std::unique_ptr<WebsocketSubsystem> make(const Poco::SharedPtr<SubscriptionTrigger>& trigger)
  {
    // A null delegate factory is passed; the debug line checked in the first test shows the
    // default factory is then taken, and a null trigger makes create return null.
    return std::unique_ptr<WebsocketSubsystem>(
      WebsocketSubsystem::create(trigger, Poco::SharedPtr<ISubscriptionDelegateFactory>()));
  }

  Zuno::testing::LogRecorder log;
};

TEST_F(WebsocketSubsystemTest, InitialisationPublishesTheTriggerAndAManagerOnceAndTakesBackOnlyItsOwn)
{
  EXPECT_EQ(nullptr, make(nullptr));
  Poco::SharedPtr<SubscriptionTrigger> trigger(new FakeSubscriptionTrigger());
  const auto subsystem = make(trigger);
  EXPECT_EQ(1u, log.count("Debug: Create WebsocketSubsystem with DefaultSubscriptionDelegateFactory"));
  EXPECT_FALSE(subsystem->isInitialized());

  ASSERT_TRUE(subsystem->initializeSystem());
  const auto manager = ApplicationServices::getService<Net::WebsocketConnectionManager>();
  // A repeated initializeSystem still succeeds and keeps the same manager published, as the check
  // below confirms.
  ASSERT_TRUE(subsystem->initializeSystem());
  EXPECT_TRUE(subsystem->isInitialized());
  EXPECT_EQ(trigger, ApplicationServices::getService<SubscriptionTrigger>());
  EXPECT_EQ(manager, ApplicationServices::getService<Net::WebsocketConnectionManager>());

  const auto second = make(new FakeSubscriptionTrigger());
  // While the first subsystem's trigger is published, a second subsystem's initialisation fails
  // with a Poco assertion and it stays uninitialised.
  EXPECT_THROW(second->initializeSystem(), Poco::AssertionViolationException);
  EXPECT_FALSE(second->isInitialized());

  // Withdraws both services this subsystem published itself.
  subsystem->uninitializeSystem();
  EXPECT_FALSE(subsystem->isInitialized());
  EXPECT_FALSE(ApplicationServices::getService<SubscriptionTrigger>());
  EXPECT_FALSE(ApplicationServices::getService<Net::WebsocketConnectionManager>());
}

TEST_F(WebsocketSubsystemTest, AConnectionManagerPublishedBeforeIsUsedAndLeftInPlace)
{
  Poco::SharedPtr<Net::WebsocketConnectionManager> published(new Net::WebsocketConnectionManager());
  ApplicationServices::publish(published);
  const auto subsystem = make(new FakeSubscriptionTrigger());
  ASSERT_TRUE(subsystem->initializeSystem());
  EXPECT_EQ(published, ApplicationServices::getService<Net::WebsocketConnectionManager>());
  subsystem->uninitializeSystem();
  // A manager published from outside is not withdrawn by uninitializeSystem.
  EXPECT_EQ(published, ApplicationServices::getService<Net::WebsocketConnectionManager>());
}

// The lines a connection's flood left out are counted when it closes, before its close line:
// what passed and what the counts say add up to every refusal.
TEST_F(WebsocketSubsystemTest, AClosedConnectionsLinesLeftOutAreCountedBeforeItsCloseLine)
{
  Net::testing::WebsocketTestServer server;
  const auto subsystem = make(new FakeSubscriptionTrigger());
  ASSERT_TRUE(subsystem->initializeSystem());
  const int refusals = 200;
  std::string port;
  {
    Poco::Net::WebSocket client = Net::testing::connectClient(server.port());
    // The client's local port identifies this connection in the "Left out" count lines.
    port = std::to_string(client.address().port());
    std::string text;
    for (int i = 0; i < refusals; ++i)
    {
      text += "{}\n";
    }
    // One frame holding 200 lines of "{}", each refused as a bad subscription.
    client.sendFrame(text.data(), static_cast<int>(text.size()));
    // Every message is handled once its error reply came (the test server echoes each beside).
    char reply[1024];
    // Counts only frames with an error reply; echoed frames in between do not advance the loop.
    for (int errors = 0; errors < refusals;)
    {
      int flags = 0;
      const int n = client.receiveFrame(reply, sizeof reply, flags);
      ASSERT_GT(n, 0);
      errors += std::string(reply, static_cast<std::size_t>(n)).find(R"("type":"error")") != std::string::npos ? 1 : 0;
    }
    client.close();
  }
  // Waiting for the close line before uninitialising makes sure the count lines have been written.
  ASSERT_TRUE(log.waitFor("Closed websocket connection:"));
  subsystem->uninitializeSystem();

  const std::vector<std::string> lines = log.lines();
  const std::string countStart = "Warning: Left out ";
  const std::string countEnd = " log lines about the WebSocket connection of [::1]:" + port;
  // Each logged refusal counts one and each count line adds its number: for example 150 logged
  // lines plus "Left out 50" give 200.
  long accounted = std::count(lines.begin(), lines.end(), "Warning: Bad subscription.");
  std::size_t lastCount = lines.size();
  std::size_t closed = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i)
  {
    const std::string& line = lines[i];
    // Both prefix and port suffix must match, so counts for other connections are not added.
    if (line.compare(0, countStart.size(), countStart) == 0 && line.size() > countEnd.size() &&
        line.compare(line.size() - countEnd.size(), countEnd.size(), countEnd) == 0)
    {
      accounted += std::stol(line.substr(countStart.size()));
      lastCount = i;
    }
    // 34 is the length of the close-line prefix; closed keeps the index of the last such line.
    closed = line.compare(0, 34, "Info: Closed websocket connection:") == 0 ? i : closed;
  }
  EXPECT_EQ(refusals, accounted);
  // The last count line must come before the last close line.
  EXPECT_LT(lastCount, closed);
}

TEST_F(WebsocketSubsystemTest, AClosedConnectionIsLoggedWithItsClientsAddress)
{
  Net::testing::WebsocketTestServer server;  // publishes its connection manager
  const auto subsystem = make(new FakeSubscriptionTrigger());
  ASSERT_TRUE(subsystem->initializeSystem());
  Poco::Net::WebSocket client = Net::testing::connectClient(server.port());
  const Net::WebSocketProxy proxy = Net::testing::proxyOf(server, client);
  // Local and peer addresses must differ, or the check below could not tell that the client's
  // address was logged.
  ASSERT_NE(proxy.address(), proxy.peerAddress());

  client.close();

  EXPECT_TRUE(log.waitFor("Info: Closed websocket connection:" + proxy.peerAddress().toString()));
  subsystem->uninitializeSystem();
}

}  // namespace
}  // namespace Service
}  // namespace Zuno

