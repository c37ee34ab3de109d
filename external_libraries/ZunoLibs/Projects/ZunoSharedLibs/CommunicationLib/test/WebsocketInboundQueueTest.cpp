#include "Websocket/WebsocketInboundQueue.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace Zuno {
namespace Net {
namespace {

/// An item that says what it is.
class Named : public Poco::Notification
{
public:
  explicit Named(std::string text) : name(std::move(text)) {}
  const std::string name;
};

Poco::AutoPtr<Poco::Notification> named(const std::string& name)
{
  return new Named(name);
}

std::string nameOf(const WebsocketInboundQueue::Taken& taken)
{
  return static_cast<const Named&>(*taken.item).name;
}

// Three connections, known by their address.
const char a = 'a';
const char b = 'b';
const char c = 'c';

class WebsocketInboundQueueTest : public ::testing::Test
{
protected:
  /// Which of the three connections the reactor would read now, e.g. "a-c".
  std::string readers()
  {
    std::string result;
    for (const char* connection : {&a, &b, &c})
    {
      result += queue.mayRead(connection) ? *connection : '-';
    }
    return result;
  }

  /// The connection's read completed a message of bytes (or nothing, without a name) and left
  /// partial bytes unfinished.
  void read(const char* connection, const std::string& name, std::size_t bytes, std::size_t partial = 0)
  {
    std::vector<WebsocketInboundQueue::Message> messages;
    if (!name.empty())
    {
      messages.push_back({named(name), bytes});
    }
    queue.received(connection, messages, partial);
  }

  void unfinished(const char* connection, std::size_t partial) { read(connection, "", 0, partial); }

  /// Takes and releases the next item; its name, and "+" when the reactor has to look again.
  std::string handleNext()
  {
    const WebsocketInboundQueue::Taken taken = queue.take();
    const bool resumes = queue.release(taken);
    return nameOf(taken) + (resumes ? "+" : "");
  }

  // Past 100 bytes the reading pauses for connections holding 4 or more, below 50 it resumes;
  // 60 waiting stop one connection.
  WebsocketInboundQueue queue{WebsocketInboundQueue::Limits{100, 50, 60, 4}};
};

TEST_F(WebsocketInboundQueueTest, ConnectionsWithMessagesAreServedInTurnAndControlItemsFirst)
{
  for (const char* name : {"a1", "a2", "a3"})
  {
    read(&a, name, 1);
  }
  read(&b, "b1", 1);
  read(&c, "c1", 1);
  read(&a, "a4", 1);
  queue.close(&b, named("b-closed"));
  queue.pushControl(named("remove"), false);
  queue.pushControl(named("shutdown"), true);

  std::vector<std::string> order;
  for (int i = 0; i < 9; ++i)
  {
    order.push_back(handleNext());
  }
  // A connection's close event comes after its messages (and costs no turn); a backlog costs
  // the others one turn.
  EXPECT_EQ((std::vector<std::string>{"shutdown", "remove", "a1", "b1", "c1", "b-closed", "a2", "a3", "a4"}), order);
}

TEST_F(WebsocketInboundQueueTest, ANewcomerWaitsOneTurnBehindABacklog)
{
  for (int i = 1; i <= 5; ++i)
  {
    read(&a, "a" + std::to_string(i), 1);
  }
  EXPECT_EQ("a1", handleNext());
  read(&b, "b1", 1);
  EXPECT_EQ("a2", handleNext());
  EXPECT_EQ("b1", handleNext());
}

// A turn is measured in bytes: a small message that comes while large ones of two connections
// wait goes next, and the large ones keep taking turns.
TEST_F(WebsocketInboundQueueTest, ASmallMessageDoesNotWaitBehindTheLargeOnesOfOthers)
{
  WebsocketInboundQueue large{WebsocketInboundQueue::Limits{1u << 30, 1u << 29, 1u << 29, 1u << 20}};
  const auto give = [&large](const char* connection, const char* name, std::size_t bytes) {
    std::vector<WebsocketInboundQueue::Message> messages{{named(name), bytes}};
    large.received(connection, messages, 0);
  };
  for (const char* name : {"a1", "a2", "a3"})
  {
    give(&a, name, 4000000);
  }
  for (const char* name : {"b1", "b2", "b3"})
  {
    give(&b, name, 4000000);
  }
  std::vector<std::string> order{nameOf(large.take())};
  give(&c, "c1", 60);
  for (int i = 0; i < 6; ++i)
  {
    order.push_back(nameOf(large.take()));
  }
  EXPECT_EQ((std::vector<std::string>{"a1", "c1", "b1", "a2", "b2", "a3", "b3"}), order);
}

// A message the worker hands on in parts (the requests of a text) takes a turn per part, in
// turn with another connection's messages, and holds its bytes until its last part is released.
TEST_F(WebsocketInboundQueueTest, AMessageHandledInPartsTakesATurnPerPartAndIsHeldUntilItsRelease)
{
  read(&a, "a", 30);  // three parts of 10 bytes
  std::vector<std::string> order;
  const auto handle = [&](WebsocketInboundQueue::Taken taken) {
    const std::size_t begin = taken.cursor.begin;
    order.push_back(nameOf(taken) + std::to_string(begin));
    if (nameOf(taken) == "a" && begin < 20)
    {
      queue.requeue(taken, WebsocketInboundQueue::Cursor{0, begin + 10, begin + 20, begin + 20}, 10, 10);
    }
    else
    {
      queue.release(taken);
    }
  };
  handle(queue.take());
  read(&b, "b", 10);
  read(&b, "b", 10);
  for (int i = 0; i < 3; ++i)
  {
    handle(queue.take());
  }
  EXPECT_EQ(30u, queue.heldBytes());  // the b messages went, all of a stays
  handle(queue.take());

  EXPECT_EQ((std::vector<std::string>{"a0", "b0", "a10", "b0", "a20"}), order);
  EXPECT_EQ(0u, queue.heldBytes());
}

// The whole course of a flood: past the budget the connections that hold more than a little
// pause, one that holds little is still read, one whose peer is sending may complete its
// message while unfinished messages alone hold the low mark (the worker could not end the pause
// otherwise), and the release that brings the total below the low mark lets every connection
// read again.
TEST_F(WebsocketInboundQueueTest, PastTheBudgetOnlySmallHoldersAndOneFinisherAreReadUntilBelowTheLowMark)
{
  std::vector<std::string> trace;
  const auto note = [&](const std::string& step) { trace.push_back(step + " " + readers()); };

  unfinished(&a, 45);
  unfinished(&b, 40);
  note("a45 b40");
  unfinished(&b, 58);  // 103 held, all of it unfinished
  note("b58");
  queue.offerFinishers({{&b, 10}});
  note("b sends");
  read(&b, "b1", 58);
  note("b completes");  // the worker's release will end the pause
  unfinished(&c, 3);
  note("c3");  // little: still read
  note("handled " + handleNext());

  EXPECT_EQ((std::vector<std::string>{"a45 b40 abc", "b58 --c", "b sends -bc", "b completes --c", "c3 --c",
                                      "handled b1+ abc"}),
            trace);
  EXPECT_EQ(48u, queue.heldBytes());
}

struct FinisherCase
{
  const char* name;
  /// Unfinished bytes of a and b (past the budget together), and complete ones of b.
  std::size_t a, b, bWaiting;
  /// Whether a finisher is wanted before the offers.
  bool wanted;
  std::vector<WebsocketInboundQueue::Offer> offers;
  /// Who may read after the offers ("-" for none of a and b).
  const char* readers;
};

class FinisherChoice : public WebsocketInboundQueueTest, public ::testing::WithParamInterface<FinisherCase>
{
};

// Who is let in to finish: only a connection offered as sending, the one nearest the end of its
// frame, none that has more complete messages waiting than its share; one is, however far the
// total is past the budget, for nothing else would ever complete.
TEST_P(FinisherChoice, IsTheOfferedConnectionNearestTheEndOfItsFrame)
{
  const FinisherCase& tested = GetParam();
  if (tested.bWaiting != 0)
  {
    read(&b, "b1", tested.bWaiting);
  }
  unfinished(&a, tested.a);
  unfinished(&b, tested.b);
  EXPECT_EQ(tested.wanted, queue.wantsFinisher());
  EXPECT_EQ(tested.wanted, queue.mayFinish(&a));
  EXPECT_EQ(tested.wanted && tested.bWaiting <= 60, queue.mayFinish(&b));
  queue.offerFinishers(tested.offers);
  EXPECT_EQ(tested.readers, readers().substr(0, 2));
}

INSTANTIATE_TEST_SUITE_P(
  Cases, FinisherChoice,
  ::testing::Values(FinisherCase{"NoneOffered", 60, 50, 0, true, {}, "--"},
                    FinisherCase{"TheNearestTheEndOfItsFrameGoes", 60, 50, 0, true, {{&a, 30}, {&b, 10}}, "-b"},
                    FinisherCase{"ASilentOneIsPassedOver", 60, 50, 0, true, {{&b, 100}}, "-b"},
                    FinisherCase{"OneBeyondItsShareOfWaitingIsPassedOver", 80, 4, 70, true, {{&b, 1}, {&a, 50}}, "a-"},
                    FinisherCase{"OneFarPastTheBudget", 110, 60, 0, true, {{&a, 2}, {&b, 1}}, "-b"}),
  [](const ::testing::TestParamInfo<FinisherCase>& tested) { return std::string(tested.param.name); });

// A finisher that has read all its peer sent, its message unfinished, gives way while the total
// leaves room for one more message: the budget wants another, and the next offer lets one in.
// Past that room it keeps its turn.
TEST_F(WebsocketInboundQueueTest, AFinisherWaitingForItsPeerGivesWayToAnotherWhileThereIsRoom)
{
  unfinished(&a, 60);
  unfinished(&b, 50);
  queue.offerFinishers({{&a, 5}, {&b, 10}});
  EXPECT_EQ("a-c", readers());
  queue.drained(&b);  // not the finisher: nothing changes
  EXPECT_EQ("a-c", readers());
  queue.drained(&a);
  EXPECT_TRUE(queue.wantsFinisher());
  queue.offerFinishers({{&b, 10}});
  EXPECT_EQ("-bc", readers());

  unfinished(&b, 100);  // 160 held: no room for a message of 60 more
  queue.drained(&b);
  EXPECT_EQ("-bc", readers());
}

// A read that completes a message and begins the next counts each byte once: as waiting for
// the worker or as unfinished, never as both.
TEST_F(WebsocketInboundQueueTest, AMessageCompletedInAReadIsCountedOnceAsWaiting)
{
  unfinished(&a, 30);
  read(&a, "a1", 40, 20);
  EXPECT_EQ(60u, queue.heldBytes());
  EXPECT_EQ("abc", readers());
  handleNext();
  EXPECT_EQ(20u, queue.heldBytes());
}

TEST_F(WebsocketInboundQueueTest, AConnectionWithMoreWaitingThanItsShareIsNotReadUntilTheWorkerCatchesUp)
{
  read(&a, "a1", 40);
  read(&a, "a2", 30);
  EXPECT_EQ("-bc", readers());
  EXPECT_EQ("a1+", handleNext());
  EXPECT_EQ("abc", readers());
  EXPECT_EQ("a2", handleNext());
}

// A closed account: its unfinished message leaves the budget at once, its complete messages
// and then its close event still reach the worker, and their release gives back all it held.
TEST_F(WebsocketInboundQueueTest, AClosedConnectionsUnfinishedMessageLeavesTheBudgetAndItsItemsStay)
{
  read(&a, "a1", 5, 90);
  unfinished(&b, 20);
  EXPECT_EQ("--c", readers());
  queue.close(&a, named("a-closed"));
  EXPECT_EQ(25u, queue.heldBytes());
  EXPECT_EQ("abc", readers());
  EXPECT_EQ("a1", handleNext());
  EXPECT_EQ("a-closed", handleNext());
  queue.close(&b, nullptr);
  EXPECT_EQ(0u, queue.heldBytes());
}

TEST_F(WebsocketInboundQueueTest, TakeWaitsForAnItemPushedByAnotherThread)
{
  std::string taken;
  std::thread worker([&] { taken = nameOf(queue.take()); });
  read(&a, "late", 1);
  worker.join();
  EXPECT_EQ("late", taken);
}

TEST_F(WebsocketInboundQueueTest, FreedMemoryIsDueToBeGivenBackOnceEnoughWasReleasedAndNothingWaits)
{
  read(&a, "a1", 30);
  read(&a, "a2", 30);
  handleNext();
  EXPECT_FALSE(queue.trimDue(50));  // 30 released
  const WebsocketInboundQueue::Taken taken = queue.take();
  read(&b, "b1", 1);
  queue.release(taken);
  EXPECT_FALSE(queue.trimDue(50));  // b1 waits
  handleNext();
  EXPECT_TRUE(queue.trimDue(50));
  EXPECT_TRUE(queue.trimDue(50));  // asking changes nothing
  queue.trimmed();
  EXPECT_FALSE(queue.trimDue(50));
}

}  // namespace
}  // namespace Net
}  // namespace Zuno
