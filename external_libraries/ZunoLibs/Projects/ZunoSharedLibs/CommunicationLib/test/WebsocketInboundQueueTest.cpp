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

  /// Takes and releases the next item; its name, and "+" when a paused connection may read now.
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
    queue.push(&a, named(name), 1);
  }
  queue.push(&b, named("b1"), 1);
  queue.push(&c, named("c1"), 1);
  queue.push(&a, named("a4"), 1);
  queue.push(&b, named("b-closed"), 0);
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
    queue.push(&a, named("a" + std::to_string(i)), 1);
  }
  EXPECT_EQ("a1", handleNext());
  queue.push(&b, named("b1"), 1);
  EXPECT_EQ("a2", handleNext());
  EXPECT_EQ("b1", handleNext());
}

// A turn is measured in bytes: a small message that comes while large ones of two connections
// wait goes next, and the large ones keep taking turns.
TEST_F(WebsocketInboundQueueTest, ASmallMessageDoesNotWaitBehindTheLargeOnesOfOthers)
{
  WebsocketInboundQueue large{WebsocketInboundQueue::Limits{1u << 30, 1u << 29, 1u << 29, 1u << 20}};
  for (const char* name : {"a1", "a2", "a3"})
  {
    large.push(&a, named(name), 4000000);
  }
  for (const char* name : {"b1", "b2", "b3"})
  {
    large.push(&b, named(name), 4000000);
  }
  std::vector<std::string> order{nameOf(large.take())};
  large.push(&c, named("c1"), 60);
  for (int i = 0; i < 6; ++i)
  {
    order.push_back(nameOf(large.take()));
  }
  EXPECT_EQ((std::vector<std::string>{"a1", "c1", "b1", "a2", "b2", "a3", "b3"}), order);
}

// The whole course of a flood: past the budget the connections that hold more than a little
// pause, one that holds little is still read, the largest unfinished message may complete while unfinished
// messages alone hold the low mark (the worker could not end the pause otherwise), and the
// release that brings the total below the low mark lets every connection read again.
TEST_F(WebsocketInboundQueueTest, PastTheBudgetOnlySmallHoldersAndOneFinisherAreReadUntilBelowTheLowMark)
{
  std::vector<std::string> trace;
  const auto note = [&](const std::string& step) { trace.push_back(step + " " + readers()); };

  queue.setPartial(&a, 45);
  queue.setPartial(&b, 40);
  note("a45 b40");
  queue.setPartial(&b, 58);  // 103 held, all of it unfinished
  note("b58");
  queue.push(&b, named("b1"), 58);
  queue.setPartial(&b, 0);
  note("b completes");  // the worker's release will end the pause
  queue.setPartial(&c, 3);
  note("c3");  // little: still read
  note("handled " + handleNext());

  EXPECT_EQ((std::vector<std::string>{"a45 b40 abc", "b58 -bc", "b completes --c", "c3 --c", "handled b1+ abc"}),
            trace);
  EXPECT_EQ(48u, queue.heldBytes());
}

TEST_F(WebsocketInboundQueueTest, AConnectionWithMoreWaitingThanItsShareIsNotReadUntilTheWorkerCatchesUp)
{
  queue.push(&a, named("a1"), 40);
  queue.push(&a, named("a2"), 30);
  EXPECT_EQ("-bc", readers());
  EXPECT_EQ("a1+", handleNext());
  EXPECT_EQ("abc", readers());
  EXPECT_EQ("a2", handleNext());
}

TEST_F(WebsocketInboundQueueTest, AnEndedConnectionsUnfinishedMessageLeavesTheBudget)
{
  queue.setPartial(&a, 90);
  queue.setPartial(&b, 20);
  EXPECT_EQ("a-c", readers());
  queue.forget(&a);
  EXPECT_EQ(20u, queue.heldBytes());
  EXPECT_EQ("abc", readers());
}

TEST_F(WebsocketInboundQueueTest, TakeWaitsForAnItemPushedByAnotherThread)
{
  std::string taken;
  std::thread worker([&] { taken = nameOf(queue.take()); });
  queue.push(&a, named("late"), 1);
  worker.join();
  EXPECT_EQ("late", taken);
}

TEST_F(WebsocketInboundQueueTest, FreedMemoryIsDueToBeGivenBackOnceEnoughWasReleasedAndNothingWaits)
{
  queue.push(&a, named("a1"), 30);
  queue.push(&a, named("a2"), 30);
  handleNext();
  EXPECT_FALSE(queue.trimDue(50));  // 30 released
  const WebsocketInboundQueue::Taken taken = queue.take();
  queue.push(&b, named("b1"), 1);
  queue.release(taken);
  EXPECT_FALSE(queue.trimDue(50));  // b1 waits
  handleNext();
  EXPECT_TRUE(queue.trimDue(50));
  EXPECT_FALSE(queue.trimDue(50));
}

}  // namespace
}  // namespace Net
}  // namespace Zuno
