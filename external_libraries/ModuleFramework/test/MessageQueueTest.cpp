/*
 * Tests a message queue templated on a message-type enum. The tests cover priority order,
 * transaction ids stamped at enqueue from a generator that queues can share, and a blocking
 * dequeue that waits for another thread. They also check that owned messages are destroyed and
 * that messages can be removed by type. Queues can share a message backlog: it counts the messages
 * across all of them and runs registered waiters once that count falls to its low mark. The qtest
 * namespace supplies the enum together with a name function that gives no names.
 */
#include <tq/MessageQueue.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

namespace qtest {
enum class QueueType : std::uint8_t { UNKNOWN = 0, STOP = 1, A = 2, B = 3, X = 4, Y = 5 };
inline const char* messageTypeName(QueueType) { return nullptr; }
}  // namespace qtest

namespace {

using qtest::QueueType;
using Msg = tq::Message<QueueType>;

std::unique_ptr<Msg> make(QueueType type, tq::MessagePriority priority = tq::MessagePriority::NORMAL) {
    return std::make_unique<Msg>(type, priority);
}

TEST(MessageQueue, HighPriorityMessagesAreTakenFirst) {
    tq::MessageQueue<QueueType> queue;
    queue.enqueue(make(QueueType::A));
    queue.enqueue(make(QueueType::X, tq::MessagePriority::HIGH));
    queue.enqueue(make(QueueType::B, static_cast<tq::MessagePriority>(7)));  // any other value is normal
    queue.enqueue(make(QueueType::Y, tq::MessagePriority::HIGH));
    EXPECT_EQ(4u, queue.size());
    std::vector<QueueType> order;
    for (int i = 0; i < 4; ++i) {
        order.push_back(queue.blockingDequeue()->getMessageType());
    }
    // HIGH messages come out first, in the order they were queued (X, then Y). The normal ones
    // follow in enqueue order, and B, with its unlisted priority value, sorts among them.
    EXPECT_EQ((std::vector<QueueType>{QueueType::X, QueueType::Y, QueueType::A, QueueType::B}), order);
}

// Both queues draw from one generator, so their ids differ. A message that already carries id 5
// keeps it, and a queue with no generator returns an invalid id.
TEST(MessageQueue, IdsComeFromOneSharedGeneratorAndKeptIdsStay) {
    auto generator = std::make_shared<tq::TransactionIdGenerator>();
    tq::MessageQueue<QueueType> first;
    tq::MessageQueue<QueueType> second;
    tq::MessageQueue<QueueType> withoutGenerator;
    first.setTransactionIdGenerator(generator);
    second.setTransactionIdGenerator(generator);

    const auto a = first.enqueue(make(QueueType::A));
    const auto b = second.enqueue(make(QueueType::B));
    EXPECT_TRUE(a.isValid());
    EXPECT_TRUE(b.isValid());
    EXPECT_NE(a, b);
    EXPECT_EQ(5u, first.enqueue(std::make_unique<Msg>(QueueType::X, tq::TransactionId(5))).getValue());
    EXPECT_FALSE(withoutGenerator.enqueue(make(QueueType::Y)).isValid());
    // The dequeued message carries the id that enqueue returned, so enqueue stamps that id onto
    // the message.
    EXPECT_EQ(a, first.blockingDequeue()->getTransactionId());
}

TEST(MessageQueue, BlockingDequeueWaitsForAnotherThreadsEnqueue) {
    tq::MessageQueue<QueueType> queue;
    std::promise<void> waiting;
    auto taken = std::async(std::launch::async, [&] {
        // The promise shows that the taker thread has started. The 20ms wait that then times out
        // shows it is still blocked in the dequeue.
        waiting.set_value();
        return queue.blockingDequeue()->getMessageType();
    });
    waiting.get_future().wait();
    EXPECT_EQ(std::future_status::timeout, taken.wait_for(std::chrono::milliseconds(20)));
    queue.enqueue(make(QueueType::Y));
    EXPECT_EQ(QueueType::Y, taken.get());
}

// Counts destructor calls through a pointer. The queue holds the message as a Msg, so the count
// shows that the derived destructor still runs.
struct Counted : Msg {
    explicit Counted(int* destroyed) : Msg(QueueType::A), destroyed_(destroyed) {}
    ~Counted() override { ++*destroyed_; }
    int* destroyed_;
};

TEST(MessageQueue, ClearAndDestructionDestroyMessagesThroughTheirOwnDestructor) {
    int destroyed = 0;
    {
        tq::MessageQueue<QueueType> queue;
        // Clearing an empty queue is allowed and leaves the size at 0.
        queue.clear();
        EXPECT_EQ(0u, queue.size());
        queue.enqueue(std::make_unique<Counted>(&destroyed));
        queue.enqueue(std::make_unique<Counted>(&destroyed));
        queue.clear();
        EXPECT_EQ(0u, queue.size());
        EXPECT_EQ(2, destroyed);
        queue.enqueue(std::make_unique<Counted>(&destroyed));
    }
    // Destroying the queue destroyed the one message still in it.
    EXPECT_EQ(3, destroyed);
}

TEST(MessageQueue, RemovesMessagesOfOneType) {
    tq::MessageQueue<QueueType> queue;
    queue.enqueue(make(QueueType::STOP, tq::MessagePriority::HIGH));
    queue.enqueue(make(QueueType::A));
    queue.enqueue(make(QueueType::STOP));
    // Both STOP messages go, whatever their priority, and the A message stays.
    queue.removeMessagesOfType(QueueType::STOP);
    ASSERT_EQ(1u, queue.size());
    EXPECT_EQ(QueueType::A, queue.blockingDequeue()->getMessageType());
}

// --- the backlog of all queues ---

TEST(MessageQueue, AWaiterRunsOnceTheQueuesTogetherHoldNoMoreThanTheLowMark) {
    // The low mark is 2, and the two queues together hold 4 messages.
    auto backlog = std::make_shared<tq::MessageBacklog>(2);
    tq::MessageQueue<QueueType> first;
    tq::MessageQueue<QueueType> second;
    first.setMessageBacklog(backlog);
    second.setMessageBacklog(backlog);
    for (int i = 0; i < 3; ++i) {
        first.enqueue(make(QueueType::A));
    }
    second.enqueue(make(QueueType::B));
    EXPECT_EQ(4u, backlog->count());

    std::vector<std::string> trace;
    // The count is 4, above the mark, so this waiter is stored rather than run. Taking one brings
    // the count to 3, still above, so the waiter keeps waiting.
    first.whenCaughtUp([&] { trace.push_back("answered"); });
    trace.push_back("first takes one");
    first.blockingDequeue();
    trace.push_back("second takes one");
    // On the thread that takes the message that brings the count to the mark.
    std::thread([&] { second.blockingDequeue(); }).join();
    trace.push_back("caught up");
    // The count is already at the mark, so the waiter runs inside this call.
    second.whenCaughtUp([&] { trace.push_back("answered at once"); });
    EXPECT_EQ((std::vector<std::string>{"first takes one", "second takes one", "answered", "caught up",
                                        "answered at once"}),
              trace);
}

TEST(MessageQueue, EveryWayAMessageLeavesItsQueueCreditsTheBacklog) {
    struct Case {
        const char* name;
        std::function<void(tq::MessageQueue<QueueType>&)> leave;
    };
    // Each way out must bring the count of a backlog with low mark 0 back to 0 and answer its
    // waiter. Moving the queue to another backlog takes its message count with it.
    const Case cases[] = {
        {"taken", [](tq::MessageQueue<QueueType>& queue) { queue.blockingDequeue(); }},
        {"cleared", [](tq::MessageQueue<QueueType>& queue) { queue.clear(); }},
        {"removed by type", [](tq::MessageQueue<QueueType>& queue) { queue.removeMessagesOfType(QueueType::A); }},
        {"moved to another backlog",
         [](tq::MessageQueue<QueueType>& queue) { queue.setMessageBacklog(std::make_shared<tq::MessageBacklog>()); }},
    };
    for (const auto& leaving : cases) {
        SCOPED_TRACE(leaving.name);
        auto backlog = std::make_shared<tq::MessageBacklog>(0);
        tq::MessageQueue<QueueType> queue;
        queue.enqueue(make(QueueType::A));  // queued before the backlog came: moved into it
        queue.setMessageBacklog(backlog);
        EXPECT_EQ(1u, backlog->count());
        bool answered = false;
        queue.whenCaughtUp([&] { answered = true; });
        leaving.leave(queue);
        EXPECT_EQ(0u, backlog->count());
        EXPECT_TRUE(answered);
    }
    // Destroying a queue that still holds a message also credits that message back.
    auto backlog = std::make_shared<tq::MessageBacklog>();
    {
        tq::MessageQueue<QueueType> destroyed;
        destroyed.setMessageBacklog(backlog);
        destroyed.enqueue(make(QueueType::A));
    }
    EXPECT_EQ(0u, backlog->count());
}

TEST(MessageQueue, AnAnswerThatThrowsLosesNoMessageAndSkipsNoOtherAnswer) {
    // The throwing answer is logged with its exception text, the other answers still run, and the
    // dequeue neither throws nor loses its message.
    const ara::log::LogCapture capture;
    auto backlog = std::make_shared<tq::MessageBacklog>(0);
    backlog->setLogger(tq::testing::makeLogger("MAIN"));
    tq::MessageQueue<QueueType> queue;
    queue.setMessageBacklog(backlog);
    queue.enqueue(make(QueueType::A));
    std::vector<std::string> answered;
    queue.whenCaughtUp([&] { answered.push_back("first"); });
    queue.whenCaughtUp([] { throw std::runtime_error("promise already satisfied"); });
    queue.whenCaughtUp([&] { answered.push_back("third"); });

    std::unique_ptr<Msg> taken;
    EXPECT_NO_THROW(taken = queue.blockingDequeue());
    ASSERT_NE(nullptr, taken);
    EXPECT_EQ(QueueType::A, taken->getMessageType());
    EXPECT_EQ((std::vector<std::string>{"first", "third"}), answered);
    EXPECT_TRUE(capture.contains("An answer waiting for the modules' queues failed: promise already satisfied"));
    EXPECT_EQ(0u, backlog->count());
}

// The queue and the waiter registrations race each other. Every waiter must still be answered,
// because the count ends at 0, below the mark of 4, once all 20000 messages are taken.
TEST(MessageQueue, NoWaiterIsLeftBehindWhileOtherThreadsQueueAndTake) {
    constexpr int MESSAGES = 20000;
    constexpr int WAITERS = 2000;
    auto backlog = std::make_shared<tq::MessageBacklog>(4);
    tq::MessageQueue<QueueType> queue;
    queue.setMessageBacklog(backlog);
    std::atomic<int> answered{0};
    std::thread taker([&] {
        for (int i = 0; i < MESSAGES; ++i) {
            queue.blockingDequeue();
        }
    });
    std::thread waiter([&] {
        for (int i = 0; i < WAITERS; ++i) {
            queue.whenCaughtUp([&] { ++answered; });
        }
    });
    for (int i = 0; i < MESSAGES; ++i) {
        queue.enqueue(make(QueueType::A));
    }
    taker.join();
    waiter.join();
    EXPECT_EQ(0u, backlog->count());
    EXPECT_EQ(WAITERS, answered.load());
}

}  // namespace
