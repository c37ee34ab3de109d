#include "WebSocketGenericRequestProcessor.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "Logging/Log.h"
#include "Logging/testing/LogRecorder.h"
#include "ServiceLib/testing/FakeSubscriptionTrigger.h"
#include "SubscriptionHandling/ISubscriptionDelegateFactory.h"
#include "SubscriptionHandling/SubscriptionManager.h"
#include "SubscriptionTestKit.h"
#include "Util/testing/Recorder.h"
#include "Websocket/WebsocketEventPayload.h"

namespace Zuno {
namespace Service {
namespace {

using testing::ELEMENT;
using testing::SubscriptionTestKit;

using testing::FakeSubscriptionTrigger;

TEST(WebSocketGenericRequestProcessorTest, ASubscriptionWhoseInitialUpdateFailsIsNotKept)
{
  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit;
  SubscriptionManager manager;
  FakeSubscriptionTrigger trigger;
  trigger.broken = true;
  WebSocketGenericRequestProcessor processor(&manager, new DefaultSubscriptionDelegateFactory(&trigger));
  const Net::WebsocketDataEventPayload payload{
    kit.proxy(), "", R"({"type":"subscribe","event":")" + ELEMENT + R"(","Authorization":"Bearer hidden"})", 1};

  EXPECT_THROW(processor.webSocketRequestReceived(payload), Poco::IOException);
  EXPECT_EQ(0u, manager.getSubscriptionCount());

  // Beside a subscription of the connection to the same path, it takes back itself alone.
  trigger.broken = false;
  trigger.source.setData(ELEMENT, R"({"v":1})");
  processor.webSocketRequestReceived(Net::WebsocketDataEventPayload{
    kit.proxy(), "", R"({"type":"subscribe","event":")" + ELEMENT + R"(?$fields=v"})", 1});
  trigger.broken = true;
  EXPECT_THROW(processor.webSocketRequestReceived(payload), Poco::IOException);
  EXPECT_EQ(1u, manager.getSubscriptionCount());
  for (const std::string& line : log.lines())
  {
    EXPECT_EQ(std::string::npos, line.find("hidden")) << line;
  }
}

TEST(WebSocketGenericRequestProcessorTest, TheCredentialIsRedactedInTheLogHoweverItsNameIsSpelt)
{
  for (const std::string name : {"Authorization", "authorization", "\\u0041uthorization", "Auth\\u006frization"})
  {
    Zuno::testing::LogRecorder log;
    SubscriptionTestKit kit;
    SubscriptionManager manager;
    FakeSubscriptionTrigger trigger;
    WebSocketGenericRequestProcessor processor(&manager, new DefaultSubscriptionDelegateFactory(&trigger));
    processor.webSocketRequestReceived(Net::WebsocketDataEventPayload{
      kit.proxy(), "", R"({"type":"subscribe","event":")" + ELEMENT + R"(",")" + name + R"(":"Bearer hidden"})", 1});
    bool logged = false;
    for (const std::string& line : log.lines())
    {
      EXPECT_EQ(std::string::npos, line.find("hidden")) << name << ": " << line;
      logged = logged || line.find("\"" + name + "\":\"<redacted>\"") != std::string::npos;
    }
    EXPECT_TRUE(logged) << name;
  }
}

/// A processor with the manager and a trigger whose data source answers ELEMENT.
class ProcessorTest : public ::testing::Test
{
protected:
  ProcessorTest() { trigger.source.setData(ELEMENT, R"({"v":1})"); }

  /// Hands the client's message to the processor and returns the reply (the acknowledgement or
  /// the error) with what followed it up to now; a subscription's initial update comes after.
  std::vector<Poco::JSON::Object::Ptr> send(const std::string& type, const std::string& event,
                                            bool autosubscribe = false)
  {
    processor.webSocketRequestReceived(Net::WebsocketDataEventPayload{
      kit.proxy(), "",
      R"({"type":")" + type + R"(","event":")" + event + R"(","autosubscribe":)" + (autosubscribe ? "true" : "false") +
        "}",
      0x81});
    return kit.receiveAll();
  }

  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit;
  SubscriptionManager manager;
  FakeSubscriptionTrigger trigger;
  WebSocketGenericRequestProcessor processor{&manager, new DefaultSubscriptionDelegateFactory(&trigger)};
};

/// "type code message" of a reply, code and message only for an error.
std::string summary(const Poco::JSON::Object::Ptr& reply)
{
  const std::string type = reply->getValue<std::string>("type");
  return type != "error" ? type
                         : type + " " + reply->get("code").toString() + " " + reply->getValue<std::string>("message");
}

TEST_F(ProcessorTest, AnEventUpToTheLimitIsSubscribedALongerOneRefusedAndTheConnectionServedOn)
{
  const struct
  {
    std::size_t bytes;
    std::string reply;
  } cases[] = {
    {SubscriptionManager::MAX_EVENT_BYTES, "subscribe"},
    {SubscriptionManager::MAX_EVENT_BYTES + 1, "error 400 Bad subscription."},
    {64 * 1024, "error 400 Bad subscription."},
  };
  for (const auto& tested : cases)
  {
    SCOPED_TRACE(tested.bytes);
    const std::string event = testing::paddedEvent(tested.bytes);
    const auto replies = send("subscribe", event);
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(tested.reply, summary(replies.front()));
    EXPECT_EQ(event, replies.front()->getValue<std::string>("event"));
    EXPECT_EQ(tested.reply == "subscribe" ? 1u : 0u, manager.getSubscriptionCount());

    // The same connection subscribes and unsubscribes as before.
    EXPECT_EQ("subscribe", summary(send("subscribe", ELEMENT + "#next").front()));
    EXPECT_EQ("unsubscribe", summary(send("unsubscribe", ELEMENT + "#next").front()));
    manager.removeAllSubscriptions(kit.proxy());
  }
}

// Subscriptions are named by service, resource, element and fragment: an unsubscribe with a
// query ends every subscription of the connection to that path whatever its query, says so
// with the event it removed (the path alone), and those it ended are not there any more.
TEST_F(ProcessorTest, AnUnsubscribeEndsTheConnectionsSubscriptionsToItsPathWhateverTheirQuery)
{
  for (const std::string& event : {ELEMENT + "?$fields=a", ELEMENT + "?$fields=b", ELEMENT + "#other"})
  {
    ASSERT_EQ("subscribe", summary(send("subscribe", event).front()));
  }
  ASSERT_EQ(3u, manager.getSubscriptionCount());

  const auto removed = send("unsubscribe", ELEMENT + "?$fields=a");
  ASSERT_EQ(1u, removed.size());
  EXPECT_EQ("unsubscribe", summary(removed[0]));
  EXPECT_EQ(ELEMENT, removed[0]->getValue<std::string>("event"));
  EXPECT_EQ(1u, manager.getSubscriptionCount());

  const auto again = send("unsubscribe", ELEMENT + "?$fields=b");
  ASSERT_EQ(1u, again.size());
  EXPECT_EQ("error 404 There was no subscription to unsubscribe.", summary(again[0]));
  EXPECT_EQ(ELEMENT, again[0]->getValue<std::string>("event"));
  EXPECT_EQ("unsubscribe", summary(send("unsubscribe", ELEMENT + "#other").front()));
  EXPECT_EQ(0u, manager.getSubscriptionCount());
}

// The client follows an element itself, once with the very event its list with autosubscribe
// makes for it (the element's "uri" with the list's "$fields"): that one is acknowledged once, and
// the list's unsubscribe with autosubscribe is answered first and then takes back, with its event,
// only the element subscription the list made.
TEST_F(ProcessorTest, AListTakesBackWithItsUnsubscribeOnlyTheElementSubscriptionsItMade)
{
  const std::string collection = "/svc/res";
  const std::string other = collection + "/00000000-0000-4000-8000-000000000002";
  trigger.source.setData(collection + "?$fields=v", testing::listing({ELEMENT, other}));
  trigger.source.setData(other, R"({"v":2})");
  for (const std::string& event : {ELEMENT, ELEMENT + "?$fields=v"})
  {
    ASSERT_EQ((std::vector<std::string>{"subscribe " + event, "data " + event}),
              testing::trace(send("subscribe", event)));
  }

  EXPECT_EQ((std::vector<std::string>{"subscribe " + collection + "?$fields=v", "data " + collection + "?$fields=v",
                                      "subscribe " + other + "?$fields=v", "data " + other + "?$fields=v"}),
            testing::trace(send("subscribe", collection + "?$fields=v", true)));
  EXPECT_EQ(4u, manager.getSubscriptionCount());

  EXPECT_EQ((std::vector<std::string>{"unsubscribe " + collection, "unsubscribe " + other + "?$fields=v"}),
            testing::trace(send("unsubscribe", collection + "?$fields=v", true)));
  EXPECT_EQ(2u, manager.getSubscriptionCount());
}

struct TimingCase
{
  const char* name;
  std::string value;
  bool accepted;
};

class SubscribeTiming : public ::testing::TestWithParam<TimingCase>
{
};

// A client's "interval" and "updatelimit" from 0 to the longest time span are taken (and the
// subscription's waits saturate), beyond it the subscribe is refused; nothing overflows.
TEST_P(SubscribeTiming, IsTakenUpToTheLongestTimeSpanAndRefusedBeyond)
{
  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit;
  SubscriptionManager manager;
  FakeSubscriptionTrigger trigger;
  trigger.source.setData(ELEMENT, R"({"v":1})");
  WebSocketGenericRequestProcessor processor(&manager, new DefaultSubscriptionDelegateFactory(&trigger));
  /// The subscription the manager stored; it lives while the manager holds it.
  struct Added
  {
    SubscriptionObject* subscription = nullptr;
    void onAdded(const void*, SubscriptionAddedEventPayload& payload) { subscription = &payload.subscription; }
  };

  for (const std::string member : {"interval", "updatelimit"})
  {
    SCOPED_TRACE(member);
    Added added;
    manager.addedEvent += Poco::delegate(&added, &Added::onAdded);
    processor.webSocketRequestReceived(Net::WebsocketDataEventPayload{
      kit.proxy(), "", R"({"type":"subscribe","event":")" + ELEMENT + R"(",")" + member + R"(":)" + GetParam().value + "}",
      0x81});
    manager.addedEvent -= Poco::delegate(&added, &Added::onAdded);

    const Poco::JSON::Object::Ptr reply = kit.receive();
    if (!GetParam().accepted)
    {
      EXPECT_EQ("error", reply->getValue<std::string>("type"));
      EXPECT_EQ("Bad subscription.", reply->getValue<std::string>("message"));
      EXPECT_EQ(0u, manager.getSubscriptionCount());
      continue;
    }
    EXPECT_EQ("subscribe", reply->getValue<std::string>("type"));
    ASSERT_NE(nullptr, added.subscription);
    // At most the timing asked for (an interval of 0 is an on-change subscription with the
    // default update limit), in what 32 bits of milliseconds hold.
    const Poco::UInt64 asked = std::min<Poco::UInt64>(std::stoull(GetParam().value), 0xFFFFFFFFu);
    EXPECT_LE(added.subscription->getIdleTime(), std::max<Poco::UInt64>(asked, DEFAULT_UPDATELIMT_MS));
    added.subscription->canSendNow();
    added.subscription->tryToSendUpdate();
    manager.removeAllSubscriptions(kit.proxy());
    kit.receiveAll();
  }
}

INSTANTIATE_TEST_SUITE_P(Values, SubscribeTiming,
                         ::testing::Values(TimingCase{"Zero", "0", true}, TimingCase{"One", "1", true},
                                           TimingCase{"Longest", "9223372036854775", true},
                                           TimingCase{"OneBeyond", "9223372036854776", false},
                                           TimingCase{"Int64Max", "9223372036854775807", false}),
                         [](const ::testing::TestParamInfo<TimingCase>& tested) { return std::string(tested.param.name); });


/// Which lines a connection's log limit holds back: Warning, Error and the refusal Info lines.
bool limited(const std::string& line)
{
  for (const char* start : {"Warning: ", "Error: ", "Info: Unable to add subscription: ",
                            "Info: Bad data received: ", "Info: Unable to remove subscription (not found): "})
  {
    if (line.compare(0, std::string(start).size(), start) == 0)
    {
      return true;
    }
  }
  return false;
}

/// The recorded lines of the held-back kind.
std::vector<std::string> limitedOf(const Zuno::testing::LogRecorder& log)
{
  std::vector<std::string> lines;
  for (const std::string& line : log.lines())
  {
    if (limited(line))
    {
      lines.push_back(line);
    }
  }
  return lines;
}

const std::string LEFT_OUT = "Warning: Left out ";

/// Whether the line is the count of what the limit over all connections left out.
bool countOfAll(const std::string& line)
{
  const std::string ofAll = " log lines about WebSocket connections";
  return line.compare(0, LEFT_OUT.size(), LEFT_OUT) == 0 && line.size() >= ofAll.size() &&
         line.compare(line.size() - ofAll.size(), ofAll.size(), ofAll) == 0;
}

/// The lines of a refusal the lines say: one each, and the number a count line says.
std::size_t linesSaid(const std::vector<std::string>& lines)
{
  std::size_t said = 0;
  for (const std::string& line : lines)
  {
    said += line.compare(0, LEFT_OUT.size(), LEFT_OUT) != 0 ? 1 : std::stoul(line.substr(LEFT_OUT.size()));
  }
  return said;
}

/// A refused message, and how many held-back lines each refusal of it writes.
struct Refusal
{
  const char* name;
  std::string message;
  std::size_t linesEach;
  /// How the first of them begins.
  std::string firstLine;
  /// The connection holds as many subscriptions as its event bytes allow before.
  bool capReached;
};

void PrintTo(const Refusal& refusal, std::ostream* out)
{
  *out << refusal.name;
}

/// The processor of ProcessorTest on a clock the test moves, with two clients.
class RefusalFlood : public ::testing::TestWithParam<Refusal>
{
protected:
  RefusalFlood() { trigger.source.setData(ELEMENT, R"({"v":1})"); }

  void send(std::size_t client, const std::string& message)
  {
    processor.webSocketRequestReceived(Net::WebsocketDataEventPayload{kit.proxy(client), "", message, 0x81});
  }

  /// The held-back kind of lines logged since the last call.
  std::vector<std::string> limitedLines()
  {
    std::vector<std::string> lines = limitedOf(log);
    log.clear();
    return lines;
  }

  std::string countLine(std::size_t leftOut, std::size_t client = 0)
  {
    return "Warning: Left out " + std::to_string(leftOut) + " log lines about the WebSocket connection of " +
           kit.proxy(client).peerAddress().toString();
  }

  /// The client subscribes as many events as its event bytes allow, in a window before the test's.
  void reachTheCap(std::size_t client)
  {
    const std::size_t fitting = SubscriptionManager::N_EVENT_BYTES_SUB_MAX / SubscriptionManager::MAX_EVENT_BYTES;
    const std::size_t before = manager.getSubscriptionCount();
    for (std::size_t i = 0; i < fitting; ++i)
    {
      send(client, R"({"type":"subscribe","event":")" +
                     testing::paddedEvent(SubscriptionManager::MAX_EVENT_BYTES, std::to_string(i)) + R"("})");
    }
    ASSERT_EQ(before + fitting, manager.getSubscriptionCount());
    kit.receiveAll(client);
    advance(std::chrono::seconds(10));
  }

  /// Moves the clock, which the total's thread reads too.
  void advance(std::chrono::steady_clock::duration by) { now = now.load() + by; }

  static constexpr std::size_t FLOOD = 20;

  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit{2};
  SubscriptionManager manager;
  FakeSubscriptionTrigger trigger;
  std::atomic<std::chrono::steady_clock::time_point> now{
    std::chrono::steady_clock::time_point(std::chrono::seconds(1000))};
  WebSocketGenericRequestProcessor processor{&manager, new DefaultSubscriptionDelegateFactory(&trigger),
                                             [this] { return now.load(); }};
};

// A client that repeats a refused request makes the log write a few lines a second, then, with
// its next line that passes or at its close, how many it left out; every refusal is still
// answered.
TEST_P(RefusalFlood, WritesAtMostTheBoundPerWindowAndThenTheCountLeftOut)
{
  const Refusal& refusal = GetParam();
  const std::size_t bound = Logging::LineLimiter::LINES_PER_WINDOW;
  if (refusal.capReached)
  {
    ASSERT_NO_FATAL_FAILURE(reachTheCap(0));
  }
  log.clear();

  for (std::size_t i = 0; i < FLOOD; ++i)
  {
    send(0, refusal.message);
  }
  const std::vector<std::string> first = limitedLines();
  EXPECT_EQ(bound, first.size());
  const auto replies = kit.receiveAll(0);
  ASSERT_EQ(FLOOD, replies.size());
  for (const auto& reply : replies)
  {
    EXPECT_EQ("error", reply->getValue<std::string>("type"));
  }

  // The next window: the count first, then the lines of the refusal that passes.
  advance(Logging::LineLimiter::WINDOW);
  send(0, refusal.message);
  std::vector<std::string> next = limitedLines();
  ASSERT_EQ(1 + refusal.linesEach, next.size());
  EXPECT_EQ(countLine(FLOOD * refusal.linesEach - bound), next[0]);
  EXPECT_EQ(0u, next[1].find(refusal.firstLine)) << next[1];
  EXPECT_EQ(std::vector<std::string>(first.begin(), first.begin() + refusal.linesEach),
            std::vector<std::string>(next.begin() + 1, next.end()));

  for (std::size_t i = 0; i < FLOOD; ++i)
  {
    send(0, refusal.message);
  }
  EXPECT_EQ(bound - refusal.linesEach, limitedLines().size());
  EXPECT_EQ(1u, processor.limitedConnections());
  processor.connectionClosed(Net::WebsocketEventPayload{kit.proxy(0), ""});
  EXPECT_EQ(std::vector<std::string>{countLine((FLOOD + 1) * refusal.linesEach - bound)}, limitedLines());
  EXPECT_EQ(0u, processor.limitedConnections());
}

// Connections that come one after the other, each refusing a few requests and closing, cannot
// multiply the bound: within one window the log gets the total at most, the connections' count
// lines among it; what the total left out (their counts included) is said once, when the window
// has ended, before the next line let through; and the counts add up to the lines refused.
TEST_P(RefusalFlood, ConnectionsComingAndGoingGetNoMoreThanTheTotalInAWindow)
{
  const Refusal& refusal = GetParam();
  constexpr std::size_t CONNECTIONS = 12;  // their lines and counts more than the total lets through
  constexpr std::size_t REQUESTS = 6;
  if (refusal.capReached)
  {
    ASSERT_NO_FATAL_FAILURE(reachTheCap(0));
    ASSERT_NO_FATAL_FAILURE(reachTheCap(1));
  }
  log.clear();

  // The processor keeps nothing of a closed connection: the next message on the handle starts a
  // limit of its own, as a new connection's does. The two clients take turns.
  const auto connection = [&](std::size_t client) {
    for (std::size_t i = 0; i < REQUESTS; ++i)
    {
      send(client, refusal.message);
    }
    processor.connectionClosed(Net::WebsocketEventPayload{kit.proxy(client), ""});
  };
  for (std::size_t c = 0; c < CONNECTIONS; ++c)
  {
    connection(c % 2);
  }
  const std::vector<std::string> window = limitedLines();
  advance(Logging::LineLimiter::WINDOW);
  // The count of what the total left out comes once its window has ended, whether or not a
  // further line comes.
  ASSERT_TRUE(log.waitFor(" log lines about WebSocket connections"));
  connection(0);
  const std::vector<std::string> next = limitedLines();
  // Every refusal is answered.
  EXPECT_EQ((CONNECTIONS / 2 + 1) * REQUESTS, kit.receiveAll(0).size());
  EXPECT_EQ(CONNECTIONS / 2 * REQUESTS, kit.receiveAll(1).size());

  EXPECT_EQ(WebSocketGenericRequestProcessor::LOG_LINES_PER_WINDOW_IN_ALL, window.size());
  ASSERT_FALSE(next.empty());
  EXPECT_TRUE(countOfAll(next[0])) << next[0];
  // Then the next connection's lines up to its own limit and its count, as before.
  EXPECT_EQ(1 + Logging::LineLimiter::LINES_PER_WINDOW + 1, next.size());
  EXPECT_EQ((CONNECTIONS + 1) * REQUESTS * refusal.linesEach, linesSaid(window) + linesSaid(next));
  EXPECT_EQ(0u, processor.limitedConnections());
}

/// A processor's limit over all connections on a clock that stands: REFUSED refusals of two lines
/// each, by connections of six that close in turn.
class CountOfAll : public ::testing::Test
{
protected:
  static constexpr std::size_t REFUSED = 60;

  std::unique_ptr<WebSocketGenericRequestProcessor> processor()
  {
    return std::make_unique<WebSocketGenericRequestProcessor>(
      &manager, new DefaultSubscriptionDelegateFactory(&trigger), [this] { return now; });
  }

  /// The refusals, each connection closed after its six; the last one left open when asked.
  void refuse(WebSocketGenericRequestProcessor& processor, bool lastLeftOpen)
  {
    const std::string refused = R"({"type":"unsubscribe","event":"/svc/res/none"})";
    for (std::size_t i = 0; i < REFUSED; ++i)
    {
      processor.webSocketRequestReceived(Net::WebsocketDataEventPayload{kit.proxy(), "", refused, 0x81});
      if (i % 6 == 5 && !(lastLeftOpen && i + 6 >= REFUSED))
      {
        processor.connectionClosed(Net::WebsocketEventPayload{kit.proxy(), ""});
      }
    }
  }

  Zuno::testing::LogRecorder log;
  SubscriptionTestKit kit;
  SubscriptionManager manager;
  FakeSubscriptionTrigger trigger;
  const std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
};

// At its end the processor writes what its open connections left out before the count of all,
// so that their counts, held back by a full total, are in it.
TEST_F(CountOfAll, AtItsEndTheCountsOfOpenConnectionsAreInIt)
{
  std::unique_ptr<WebSocketGenericRequestProcessor> ending = processor();
  refuse(*ending, true);
  ASSERT_EQ(1u, ending->limitedConnections());
  const std::vector<std::string> window = limitedOf(log);
  ending.reset();

  const std::vector<std::string> lines = limitedOf(log);
  ASSERT_EQ(WebSocketGenericRequestProcessor::LOG_LINES_PER_WINDOW_IN_ALL + 1, lines.size());
  EXPECT_EQ(window, std::vector<std::string>(lines.begin(), lines.end() - 1));
  EXPECT_TRUE(countOfAll(lines.back())) << lines.back();
  EXPECT_EQ(2 * REFUSED, linesSaid(lines));
}

// A subscription carries a route to its connection's log limit, which holds neither the limiter
// nor the total it stands within: once the connections have closed and the processor has gone,
// the count of all is written, while the subscription is still there.
TEST_F(CountOfAll, IsWrittenThoughASubscriptionCarriesARouteToItsLimit)
{
  trigger.source.setData(ELEMENT, R"({"v":1})");
  std::unique_ptr<WebSocketGenericRequestProcessor> ending = processor();
  ending->webSocketRequestReceived(Net::WebsocketDataEventPayload{
    kit.proxy(), "", R"({"type":"subscribe","event":")" + ELEMENT + R"("})", 0x81});
  ASSERT_EQ(1u, manager.getSubscriptionCount());
  refuse(*ending, false);
  ASSERT_EQ(0u, ending->limitedConnections());
  ending.reset();

  const std::vector<std::string> lines = limitedOf(log);
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(countOfAll(lines.back())) << lines.back();
  EXPECT_EQ(2 * REFUSED, linesSaid(lines));
  EXPECT_EQ(1u, manager.getSubscriptionCount());
}

INSTANTIATE_TEST_SUITE_P(
  Refusals, RefusalFlood,
  ::testing::Values(Refusal{"BadJson", R"({"type":"subscribe","event":)", 1, "Warning: Bad subscription.", false},
                    Refusal{"EmptyText", "", 1, "Warning: Bad subscription.", false},
                    Refusal{"UnknownType", R"({"type":"Subscribe","event":")" + ELEMENT + R"("})", 2,
                            "Info: Bad data received: ", false},
                    Refusal{"EventPastTheLimit",
                            R"({"type":"subscribe","event":")" +
                              testing::paddedEvent(SubscriptionManager::MAX_EVENT_BYTES + 1) + R"("})",
                            2, "Info: Unable to add subscription: ", false},
                    Refusal{"PastTheConnectionsCap",
                            R"({"type":"subscribe","event":")" +
                              testing::paddedEvent(SubscriptionManager::MAX_EVENT_BYTES, "over") + R"("})",
                            2, "Warning: Subscription limit for websocket connection reached!", true}),
  [](const ::testing::TestParamInfo<Refusal>& tested) { return std::string(tested.param.name); });

// One connection's flood holds back its own lines only: another's refusals and its own accepted
// requests are logged as they come, and a connection that left nothing out closes silently.
TEST_F(RefusalFlood, AnotherConnectionsLinesAreNotHeldBackByOnesFlood)
{
  const std::string refused = R"({"type":"unsubscribe","event":")" + ELEMENT + R"("})";
  for (std::size_t i = 0; i < FLOOD; ++i)
  {
    send(0, refused);
  }
  log.clear();
  for (std::size_t i = 0; i < 2; ++i)
  {
    send(1, refused);
    send(0, refused);
  }
  const std::string accepted = R"({"type":"subscribe","event":")" + ELEMENT + R"("})";
  send(0, accepted);

  const std::string local = kit.proxy(1).address().toString();
  const std::vector<std::string> lines = log.lines();
  // Connection 0 has used up its window: every line of this kind is connection 1's.
  EXPECT_EQ((std::vector<std::string>{"Info: Unable to remove subscription (not found): " + local + refused,
                                      "Warning: There was no subscription to unsubscribe.",
                                      "Info: Unable to remove subscription (not found): " + local + refused,
                                      "Warning: There was no subscription to unsubscribe."}),
            limitedLines());
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "Info: New subscription: " + local + " " + accepted));

  EXPECT_EQ(2u, processor.limitedConnections());
  processor.connectionClosed(Net::WebsocketEventPayload{kit.proxy(1), ""});
  EXPECT_EQ(std::vector<std::string>{}, limitedLines());
  EXPECT_EQ(1u, processor.limitedConnections());
  manager.removeAllSubscriptions(kit.proxy(0));
}

// A connection removed outside the reactor (a PONG time-out on the manager's timer, a shutdown)
// has its close event raised on that thread while the worker may still handle its messages:
// neither frees the limiter beneath the other, and a message handled after the close leaves no
// limiter behind.
TEST_F(RefusalFlood, ACloseOnAnotherThreadWhileMessagesAreHandledLeavesNoLimiterBehind)
{
  const std::string refused = R"({"type":"unsubscribe","event":")" + ELEMENT + R"("})";
  std::thread closer([this] {
    for (std::size_t i = 0; i < FLOOD; ++i)
    {
      processor.connectionClosed(Net::WebsocketEventPayload{kit.proxy(0), ""});
    }
  });
  for (std::size_t i = 0; i < FLOOD; ++i)
  {
    send(0, refused);
  }
  closer.join();

  Net::WebSocketProxy removed = kit.proxy(0);
  ASSERT_TRUE(removed.shutdown());
  processor.connectionClosed(Net::WebsocketEventPayload{removed, ""});
  send(0, refused);
  EXPECT_EQ(0u, processor.limitedConnections());
}

enum class Hold
{
  BeforeTheProcessor,        ///< the connection manager's worker has handed the message on
  WhileTheSubscriptionIsVetted  ///< the manager has made the subscription and raises subscribingEvent
};

struct RemovalCase
{
  const char* name;
  Hold hold;
};

void PrintTo(const RemovalCase& c, std::ostream* out)
{
  *out << c.name;
}

class ConnectionRemovedWhileSubscribing : public ::testing::TestWithParam<RemovalCase>
{
};

// The worker hands a client's subscribe on while its connection is registered; the connection
// is removed on another thread (here the test's, as a PONG time-out or a shutdown would) before
// the subscription is stored, and its close event takes the connection's subscriptions away.
// The subscription made afterwards must not stay behind.
TEST_P(ConnectionRemovedWhileSubscribing, LeavesNoSubscriptionBehind)
{
  Zuno::testing::LogRecorder log;
  Net::testing::WebsocketTestServer server;
  SubscriptionManager manager;
  FakeSubscriptionTrigger trigger;
  trigger.source.setData(ELEMENT, R"({"v":1})");
  WebSocketGenericRequestProcessor processor(&manager, new DefaultSubscriptionDelegateFactory(&trigger));
  Zuno::testing::Recorder<std::string> steps;
  const auto holdHere = [&steps](const std::string& where) {
    steps.add("entered " + where);
    EXPECT_TRUE(steps.waitFor("released"));
  };
  struct Wiring
  {
    std::function<void(const Net::WebsocketDataEventPayload&)> onData;
    std::function<void(const Net::WebsocketEventPayload&)> onClosed;
    std::function<void(SubscriptionSubscribingEventPayload&)> onSubscribing;
    void data(const Net::WebsocketDataEventPayload& payload) { onData(payload); }
    void closed(const Net::WebsocketEventPayload& payload) { onClosed(payload); }
    void subscribing(SubscriptionSubscribingEventPayload& payload) { onSubscribing(payload); }
  } wiring;
  wiring.onData = [&](const Net::WebsocketDataEventPayload& payload) {
    if (payload.data.find("subscribe") == std::string::npos)
    {
      return;
    }
    if (GetParam().hold == Hold::BeforeTheProcessor)
    {
      holdHere("data");
    }
    processor.webSocketRequestReceived(payload);
    steps.add("handled");
  };
  wiring.onClosed = [&](const Net::WebsocketEventPayload& payload) { manager.removeAllSubscriptions(payload.websocket); };
  wiring.onSubscribing = [&](SubscriptionSubscribingEventPayload&) {
    if (GetParam().hold == Hold::WhileTheSubscriptionIsVetted)
    {
      holdHere("vetting");
    }
  };
  server.manager().dataAvailableEvent += Poco::delegate(&wiring, &Wiring::data);
  server.manager().socketClosedEvent += Poco::delegate(&wiring, &Wiring::closed);
  manager.subscribingEvent += Poco::delegate(&wiring, &Wiring::subscribing);

  Poco::Net::WebSocket client = Net::testing::connectClient(server.port());
  Net::WebSocketProxy proxy = Net::testing::proxyOf(server, client);
  const std::string subscribe = R"({"type":"subscribe","event":")" + ELEMENT + R"("})";
  client.sendFrame(subscribe.data(), static_cast<int>(subscribe.size()));
  ASSERT_TRUE(steps.waitUntil([](const std::vector<std::string>& done) { return !done.empty(); }));
  EXPECT_TRUE(proxy.shutdown());
  steps.add("released");
  ASSERT_TRUE(steps.waitFor("handled"));

  EXPECT_EQ(0u, manager.getSubscriptionCount());
  manager.subscribingEvent -= Poco::delegate(&wiring, &Wiring::subscribing);
  server.manager().socketClosedEvent -= Poco::delegate(&wiring, &Wiring::closed);
  server.manager().dataAvailableEvent -= Poco::delegate(&wiring, &Wiring::data);
}

INSTANTIATE_TEST_SUITE_P(
  Holds, ConnectionRemovedWhileSubscribing,
  ::testing::Values(RemovalCase{"BeforeTheProcessor", Hold::BeforeTheProcessor},
                    RemovalCase{"WhileTheSubscriptionIsVetted", Hold::WhileTheSubscriptionIsVetted}),
  [](const ::testing::TestParamInfo<RemovalCase>& tested) { return std::string(tested.param.name); });

// A subscription carries its connection's log limit to its loads: what a load writes in its
// scope shares the limit with the connection's refused requests. A load may hold the limiter
// last, after the connection has closed and the processor has gone: the count it writes then
// touches nothing of the processor.
TEST_F(ProcessorTest, ASubscriptionsLoadsShareItsConnectionsLogLimitAndMayOutliveItsProcessor)
{
  const std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
  struct Carried
  {
    void subscribing(const void*, SubscriptionSubscribingEventPayload& payload)
    {
      route = payload.subscription.getLineLimit();
    }
    Logging::LineLimitRoute route;
  } carried;
  Logging::LineLimitRoute& route = carried.route;
  manager.subscribingEvent += Poco::delegate(&carried, &Carried::subscribing);
  auto outlived = std::make_unique<WebSocketGenericRequestProcessor>(
    &manager, new DefaultSubscriptionDelegateFactory(&trigger), [&now] { return now; });
  const auto sendThere = [&](const std::string& type) {
    outlived->webSocketRequestReceived(Net::WebsocketDataEventPayload{
      kit.proxy(), "", R"({"type":")" + type + R"(","event":")" + ELEMENT + R"("})", 0x81});
  };
  sendThere("subscribe");
  manager.subscribingEvent -= Poco::delegate(&carried, &Carried::subscribing);
  sendThere("bad");
  const std::size_t refused = limitedOf(log).size();
  ASSERT_LT(refused, Logging::LineLimiter::LINES_PER_WINDOW);
  log.clear();

  constexpr std::size_t LOAD_LINES = 6;
  std::optional<Logging::LineLimitScope> load;
  load.emplace(route);
  for (std::size_t i = 0; i < LOAD_LINES / 2; ++i)
  {
    ZUNO_LOG_ERROR << "load " << i << '\n';
  }
  outlived->connectionClosed(Net::WebsocketEventPayload{kit.proxy(), ""});
  outlived.reset();
  for (std::size_t i = LOAD_LINES / 2; i < LOAD_LINES; ++i)
  {
    ZUNO_LOG_ERROR << "load " << i << '\n';
  }
  const std::size_t passing = Logging::LineLimiter::LINES_PER_WINDOW - refused;
  EXPECT_EQ(passing, limitedOf(log).size()) << "no count before the load lets the limiter go";
  load.reset();

  std::vector<std::string> expected;
  for (std::size_t i = 0; i < passing; ++i)
  {
    expected.push_back("Error: load " + std::to_string(i));
  }
  expected.push_back("Error: Left out " + std::to_string(LOAD_LINES - passing) +
                     " log lines about the WebSocket connection of " + kit.proxy().peerAddress().toString());
  EXPECT_EQ(expected, limitedOf(log));
  EXPECT_TRUE(route.limiter.expired());
  // Without its limiter the route holds nothing back.
  const Logging::LineLimitScope late(route);
  ZUNO_LOG_ERROR << "late" << '\n';
  EXPECT_TRUE(log.contains("Error: late"));
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
