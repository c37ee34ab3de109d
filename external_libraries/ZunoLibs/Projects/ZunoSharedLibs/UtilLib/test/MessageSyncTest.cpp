/*
 * Drives the priority queue of data messages and its single worker thread with messages that
 * record their process and destroy steps in a journal, so each test compares the exact order in
 * which the worker ran them. A gate lets a message hold the worker inside processData while the
 * test enqueues more behind it, and a drain message carrying a synchronisation object lets the
 * test wait until everything enqueued before it has run. Cases cover priority order, concurrent
 * senders, fill-level logging, the critical flag, failing messages, stop and restart, and
 * recognising the worker thread.
 */
#include "Message/MessageSync.h"

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "Logging/CompoundLogChannel.h"
#include "Logging/Log.h"
#include "Logging/testing/RecordingChannel.h"
#include "Message/DataWaitMessageBase.h"
#include "OEMInterface/testing/HostLog.h"

namespace Zuno {
namespace Util {
namespace {

using OEMInterface::testing::Gate;

// What the data thread did, in order.
class Journal
{
public:
  // Called from the worker thread while the test thread may read, so both sides take the mutex.
  void add(const std::string& entry)
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.push_back(entry);
  }
  // Returns a copy made under the lock, so callers never iterate the live vector.
  std::vector<std::string> entries() const
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries;
  }

private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_entries;
};

// A wait-message that records its two steps; processData may hold the thread or throw.
class RecordedMessage : public DataWaitMessageBase
{
public:
  // The optional sync object goes to the base class; the drain helper waits on it after
  // enqueueing.
  RecordedMessage(std::string name, Journal& journal, Poco::SharedPtr<Poco::SynchronizedObject> sync = nullptr)
    : DataWaitMessageBase(std::move(sync)), m_name(std::move(name)), m_journal(journal)
  {
  }

  // Optional action run inside processData on the worker thread; it has to be set before the
  // message is enqueued.
  std::function<void()> work;

  void processData() override
  {
    m_journal.add("process " + m_name);
    if (work)
    {
      work();
    }
  }
  void destroyData() override
  {
    m_journal.add("destroy " + m_name);
    // Calls the base so its own cleanup still runs after the step is recorded.
    DataWaitMessageBase::destroyData();
  }

private:
  std::string m_name;
  Journal& m_journal;
};

class MessageSyncTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    Logging::Log::GetCompoundLogChannel()->addChannel(recorder);
    recorder->clear();
  }

  // Enqueues a message that holds the data thread until the gate opens.
  void holdDataThread()
  {
    // Ownership passes to the queue once enqueueing succeeds; a refused message stays with the
    // caller.
    auto* holder = new RecordedMessage("holder", journal);
    holder->work = [this] { gate.pass(); };
    ASSERT_TRUE(sync.enqueueDataMessage(holder, MESSAGE_PRIO_DATA));
    // Returns only when the worker is inside the holder, so every later enqueue waits in the queue
    // behind it.
    ASSERT_TRUE(gate.waitUntilHeld());
  }

  // Waits until the data thread has run everything enqueued before.
  void drain()
  {
    Poco::SharedPtr<Poco::SynchronizedObject> done(new Poco::SynchronizedObject());
    // Priority 100 is larger than the values the tests use, so it runs after everything already
    // queued; its steps go to a separate journal and never show up in the compared entries.
    ASSERT_TRUE(sync.enqueueDataMessage(new RecordedMessage("drain", drainJournal, done), static_cast<MESSAGE_PRIO>(100)));
    // Bounded wait of 10 seconds, so a stuck worker fails the test instead of hanging it.
    ASSERT_TRUE(done->tryWait(10000));
  }

  Poco::AutoPtr<Logging::testing::RecordingChannel> recorder{new Logging::testing::RecordingChannel()};
  Journal journal;
  Journal drainJournal;
  Gate gate;
  // Declared last, so it is destroyed first and its worker stops while the journals and gate it
  // may touch still exist.
  MessageSync sync;
};

TEST_F(MessageSyncTest, EnqueueBeforeStartIsRefusedAndLeavesTheMessageWithTheCaller)
{
  auto* message = new RecordedMessage("early", journal);
  EXPECT_FALSE(sync.isRunning());
  EXPECT_FALSE(sync.enqueueDataMessage(message, MESSAGE_PRIO_DATA));
  // A refused message keeps a reference count of 1, so the caller has to release it.
  EXPECT_EQ(1, message->referenceCount());
  message->release();
}

TEST_F(MessageSyncTest, LowerPriorityValuesRunFirstAndEqualOnesInArrivalOrder)
{
  sync.start();
  holdDataThread();
  sync.enqueueDataMessage(new RecordedMessage("a20", journal), MESSAGE_PRIO_DATA);
  sync.enqueueDataMessage(new RecordedMessage("b15", journal), MESSAGE_PRIO_SUBSCRIPTION_CHECK);
  // b15 arrives between a20 and c20 yet runs first; a20 and c20 share a priority and keep their
  // arrival order.
  sync.enqueueDataMessage(new RecordedMessage("c20", journal), MESSAGE_PRIO_DATA);
  gate.open();
  drain();

  EXPECT_EQ((std::vector<std::string>{"process holder", "destroy holder", "process b15", "destroy b15", "process a20",
                                      "destroy a20", "process c20", "destroy c20"}),
            journal.entries());
}

TEST_F(MessageSyncTest, AMessageArrivingWhileOthersWaitJoinsThemAtItsPlaceByPriority)
{
  sync.start();
  holdDataThread();
  Gate second;
  auto* x = new RecordedMessage("x20", journal);
  x->work = [&second] { second.pass(); };
  sync.enqueueDataMessage(x, MESSAGE_PRIO_DATA);
  sync.enqueueDataMessage(new RecordedMessage("y20", journal), MESSAGE_PRIO_DATA);
  gate.open();
  // The worker is now inside x20 and held there.
  ASSERT_TRUE(second.waitUntilHeld());
  // y20 was taken with x20; b15 comes while x20 runs and still goes before it.
  sync.enqueueDataMessage(new RecordedMessage("b15", journal), MESSAGE_PRIO_SUBSCRIPTION_CHECK);
  second.open();
  drain();

  EXPECT_EQ((std::vector<std::string>{"process holder", "destroy holder", "process x20", "destroy x20", "process b15",
                                      "destroy b15", "process y20", "destroy y20"}),
            journal.entries());
}

TEST_F(MessageSyncTest, MessagesFromManySendersAtOnceRunOnceEachInEachSendersOrder)
{
  sync.start();
  constexpr int SENDERS = 4;
  constexpr int EACH = 500;
  std::vector<std::thread> senders;
  for (int sender = 0; sender < SENDERS; ++sender)
  {
    senders.emplace_back([this, sender] {
      for (int i = 0; i < EACH; ++i)
      {
        auto* message = new RecordedMessage(std::to_string(sender) + " " + std::to_string(i), journal);
        // Enqueueing runs from four threads at once; each must succeed and keep that sender's
        // order.
        EXPECT_TRUE(sync.enqueueDataMessage(message, MESSAGE_PRIO_DATA));
      }
    });
  }
  for (std::thread& sender : senders)
  {
    sender.join();
  }
  drain();

  std::vector<int> next(SENDERS, 0);
  for (const std::string& entry : journal.entries())
  {
    if (entry.compare(0, 8, "process ") != 0)
    {
      continue;
    }
    // Parses entries such as "process 2 37": substr(8) gives "2 37", so stoi yields sender 2 and
    // the text after the next space yields index 37.
    const int sender = std::stoi(entry.substr(8));
    const int index = std::stoi(entry.substr(entry.find(' ', 8) + 1));
    EXPECT_EQ(next[sender], index) << entry;
    next[sender] = index + 1;
  }
  // Every sender's indices 0 to 499 were each seen exactly once and in order.
  EXPECT_EQ(std::vector<int>(SENDERS, EACH), next);
}

TEST_F(MessageSyncTest, FillLevelIsReportedAtNineWhileGrowingAndWhileDraining)
{
  sync.start();
  holdDataThread();
  // The holder is already out of the queue, so these ten raise the queue size from 1 to 10.
  for (int i = 0; i < 10; ++i)
  {
    sync.enqueueDataMessage(new RecordedMessage(std::to_string(i), journal), MESSAGE_PRIO_DATA);
  }
  // Captured before "last" is added, so it holds only the lines written while the queue grew.
  const auto whileGrowing = recorder->texts();
  Poco::SharedPtr<Poco::SynchronizedObject> done(new Poco::SynchronizedObject());
  sync.enqueueDataMessage(new RecordedMessage("last", journal, done), MESSAGE_PRIO_DATA);
  gate.open();
  ASSERT_TRUE(done->tryWait(10000));

  ASSERT_EQ(1u, whileGrowing.size());
  // The size is reported when it reaches 9, once on the way up and once on the way down; growing
  // to 11 writes no further line.
  EXPECT_NE(std::string::npos, whileGrowing[0].find(" Info: enqueueDataMessage: Message queue size increased to: 9"));
  const auto all = recorder->texts();
  ASSERT_EQ(2u, all.size());
  EXPECT_NE(std::string::npos,
            all[1].find(" Info: virtual void Zuno::Util::DataMessageWorker::run(): Message queue size decreased to: 9"))
    << all[1];
}

TEST_F(MessageSyncTest, QueueCriticalFlagRisesAtTheCriticalSizeAndFallsAtTheLowerMark)
{
  sync.start();
  holdDataThread();
  for (int i = 0; i < 3; ++i)
  {
    sync.enqueueDataMessage(new RecordedMessage(std::to_string(i), journal), MESSAGE_PRIO_DATA);
  }
  EXPECT_FALSE(sync.isQueueCritical()) << "without marks the flag never rises";

  // Critical size 4 and lower mark 1: three queued messages are not yet critical, and a fourth
  // makes the flag rise.
  sync.setQueueLimits(4, 1);
  EXPECT_FALSE(sync.isQueueCritical());
  sync.enqueueDataMessage(new RecordedMessage("3", journal), MESSAGE_PRIO_DATA);
  EXPECT_TRUE(sync.isQueueCritical());

  gate.open();
  drain();
  // Draining takes the queue below the lower mark of 1, so the flag falls.
  EXPECT_FALSE(sync.isQueueCritical());
}

TEST_F(MessageSyncTest, AFailingMessageIsLoggedAndTheThreadGoesOn)
{
  sync.start();
  auto* failing = new RecordedMessage("failing", journal);
  // A Poco exception is logged with its display text; the int thrown next has no text and is
  // logged as an unknown exception.
  failing->work = [] { throw Poco::InvalidAccessException("no such element"); };
  auto* strange = new RecordedMessage("strange", journal);
  strange->work = [] { throw 42; };
  sync.enqueueDataMessage(failing, MESSAGE_PRIO_DATA);
  sync.enqueueDataMessage(strange, MESSAGE_PRIO_DATA);
  // Runs after both failures, showing that the worker survives them.
  sync.enqueueDataMessage(new RecordedMessage("next", journal), MESSAGE_PRIO_DATA);
  drain();

  EXPECT_EQ((std::vector<std::string>{"process failing", "destroy failing", "process strange", "destroy strange",
                                      "process next", "destroy next"}),
            journal.entries());
  const auto lines = recorder->texts();
  ASSERT_EQ(2u, lines.size());
  EXPECT_NE(std::string::npos,
            lines[0].find(" Error: virtual void Zuno::Util::DataMessageWorker::run(): Invalid access: no such element"));
  EXPECT_NE(std::string::npos, lines[1].find(" Error: virtual void Zuno::Util::DataMessageWorker::run(): unknown exception!"));
}

TEST_F(MessageSyncTest, StopDiscardsQueuedWaitMessagesAndReleasesEveryWaitingSender)
{
  // Held in its own pointer so stop and destruction can happen at chosen points within the test.
  auto owned = std::make_unique<MessageSync>();
  owned->start();
  auto* holder = new RecordedMessage("holder", journal);
  holder->work = [this] { gate.pass(); };
  owned->enqueueDataMessage(holder, MESSAGE_PRIO_DATA);
  ASSERT_TRUE(gate.waitUntilHeld());

  std::vector<std::thread> senders;
  std::vector<int> released(5, 0);
  for (int i = 0; i < 5; ++i)
  {
    Poco::SharedPtr<Poco::SynchronizedObject> done(new Poco::SynchronizedObject());
    ASSERT_TRUE(owned->enqueueDataMessage(new RecordedMessage("w" + std::to_string(i), journal, done), MESSAGE_PRIO_DATA));
    // Each sender blocks on its message's sync object; stop must signal it although the message
    // never runs.
    senders.emplace_back([done, &released, i] { released[i] = done->tryWait(10000) ? 1 : 0; });
  }
  // Stops while the holder is still held, so w0 to w4 are destroyed without processData being
  // called.
  owned->stop();
  auto* late = new RecordedMessage("late", journal);
  EXPECT_FALSE(owned->enqueueDataMessage(late, MESSAGE_PRIO_DATA));
  late->release();
  // The gate opens only after stop, letting the holder finish so the worker can exit.
  gate.open();
  for (auto& sender : senders)
  {
    sender.join();
  }
  // Destroyed before checking, so every destroy step has been journalled.
  owned.reset();

  EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 1}), released);
  EXPECT_EQ((std::vector<std::string>{"process holder", "destroy holder", "destroy w0", "destroy w1", "destroy w2",
                                      "destroy w3", "destroy w4"}),
            journal.entries());
}

TEST_F(MessageSyncTest, TheMessageInHandLearnsOfTheStopOnItsThreadAlone)
{
  sync.start();
  std::vector<bool> stopping;
  Poco::SharedPtr<Poco::SynchronizedObject> done(new Poco::SynchronizedObject());
  auto* message = new RecordedMessage("long", journal, done);
  message->work = [&] {
    // The flag is read before and after the stop, both times on the worker thread.
    stopping.push_back(MessageSync::isStoppingOnThisThread());
    gate.pass();
    stopping.push_back(MessageSync::isStoppingOnThisThread());
  };
  ASSERT_TRUE(sync.enqueueDataMessage(message, MESSAGE_PRIO_DATA));
  ASSERT_TRUE(gate.waitUntilHeld());

  // Stops from the test thread while the worker is inside the message.
  sync.stop();
  EXPECT_FALSE(MessageSync::isStoppingOnThisThread());  // no data thread
  gate.open();
  ASSERT_TRUE(done->tryWait(10000));

  // The flag turns true for the message being handled only once stop has been called.
  EXPECT_EQ((std::vector<bool>{false, true}), stopping);
}

TEST_F(MessageSyncTest, WorkerThreadIdLetsASenderRecogniseTheDataThread)
{
  sync.start();
  // Value-initialised so it is comparable even if the message never ran.
  Poco::Thread::TID seenOnDataThread{};
  auto* message = new RecordedMessage("probe", journal);
  message->work = [&] { seenOnDataThread = Poco::Thread::currentTid(); };
  sync.enqueueDataMessage(message, MESSAGE_PRIO_DATA);
  drain();

  EXPECT_TRUE(sync.isRunning());
  EXPECT_EQ(sync.getWorkerTID(), seenOnDataThread);
  // The worker's id differs from that of the thread that started it.
  EXPECT_NE(sync.getWorkerTID(), Poco::Thread::currentTid());
}

TEST_F(MessageSyncTest, AStartAfterAStopServesAgainOnANewRun)
{
  sync.start();
  sync.enqueueDataMessage(new RecordedMessage("first", journal), MESSAGE_PRIO_DATA);
  drain();
  // After stop, enqueueing is refused and the message stays with the caller.
  sync.stop();
  auto* refused = new RecordedMessage("closed", journal);
  EXPECT_FALSE(sync.enqueueDataMessage(refused, MESSAGE_PRIO_DATA));
  refused->release();

  // A second start accepts messages again on a new run of the worker.
  sync.start();
  EXPECT_TRUE(sync.isRunning());
  sync.enqueueDataMessage(new RecordedMessage("second", journal), MESSAGE_PRIO_DATA);
  drain();

  EXPECT_EQ((std::vector<std::string>{"process first", "destroy first", "process second", "destroy second"}),
            journal.entries());
}

}  // namespace
}  // namespace Util
}  // namespace Zuno
