#include <tq/MessageQueue.h>

#include <gtest/gtest.h>

#include <future>
#include <thread>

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
    EXPECT_EQ((std::vector<QueueType>{QueueType::X, QueueType::Y, QueueType::A, QueueType::B}), order);
}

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
    EXPECT_EQ(a, first.blockingDequeue()->getTransactionId());
}

TEST(MessageQueue, BlockingDequeueWaitsForAnotherThreadsEnqueue) {
    tq::MessageQueue<QueueType> queue;
    std::promise<void> waiting;
    auto taken = std::async(std::launch::async, [&] {
        waiting.set_value();
        return queue.blockingDequeue()->getMessageType();
    });
    waiting.get_future().wait();
    EXPECT_EQ(std::future_status::timeout, taken.wait_for(std::chrono::milliseconds(20)));
    queue.enqueue(make(QueueType::Y));
    EXPECT_EQ(QueueType::Y, taken.get());
}

struct Counted : Msg {
    explicit Counted(int* destroyed) : Msg(QueueType::A), destroyed_(destroyed) {}
    ~Counted() override { ++*destroyed_; }
    int* destroyed_;
};

TEST(MessageQueue, ClearAndDestructionDestroyMessagesThroughTheirOwnDestructor) {
    int destroyed = 0;
    {
        tq::MessageQueue<QueueType> queue;
        queue.clear();
        EXPECT_EQ(0u, queue.size());
        queue.enqueue(std::make_unique<Counted>(&destroyed));
        queue.enqueue(std::make_unique<Counted>(&destroyed));
        queue.clear();
        EXPECT_EQ(0u, queue.size());
        EXPECT_EQ(2, destroyed);
        queue.enqueue(std::make_unique<Counted>(&destroyed));
    }
    EXPECT_EQ(3, destroyed);
}

TEST(MessageQueue, RemovesMessagesOfOneType) {
    tq::MessageQueue<QueueType> queue;
    queue.enqueue(make(QueueType::STOP, tq::MessagePriority::HIGH));
    queue.enqueue(make(QueueType::A));
    queue.enqueue(make(QueueType::STOP));
    queue.removeMessagesOfType(QueueType::STOP);
    ASSERT_EQ(1u, queue.size());
    EXPECT_EQ(QueueType::A, queue.blockingDequeue()->getMessageType());
}

}  // namespace
