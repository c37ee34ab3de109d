/*
 * Tests the transaction-id generator: how it wraps around and how it is reset. Also tests that a
 * default id is invalid, and how a message prints its type and id. A type is printed by its name
 * from an X-macro table, or by its number when the table has no row for it. The demo namespace
 * declares its message types the way a module would, with one macro list giving both the
 * enumerators and the name table.
 */
#include <tq/Message.h>
#include <tq/TransactionId.h>
#include <tq/log/LogStatement.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

namespace demo {
// Written as every module writes its message types; 2 to 9 have no row.
#define DEMO_MESSAGE_TYPES(X) X(UNKNOWN, 0) X(STOP, 1) X(PROVIDE_ZUNO_SERVICE, 10)
enum class MessageTypeDemo : std::uint8_t { DEMO_MESSAGE_TYPES(TQ_ENUMERATOR) };
inline const char* messageTypeName(MessageTypeDemo type) {
    // The same rows fill a name table, so the names cannot drift from the enumerators. A value
    // with no row prints as its number.
    static constexpr tq::EnumRow names[] = {DEMO_MESSAGE_TYPES(TQ_ENUM_NAME_ROW)};
    return tq::nameFromTable(names, type);
}
}  // namespace demo

namespace {

using demo::MessageTypeDemo;

// Ids start at 0. setCurrentTransactionId returns the id that would have come next (3 here) and
// sets the next one to the value given.
TEST(TransactionIdGenerator, HandsOutEveryIdButTheInvalidOne) {
    tq::TransactionIdGenerator generator;
    EXPECT_EQ(0u, generator.createTransactionId().getValue());
    EXPECT_EQ(1u, generator.createTransactionId().getValue());
    EXPECT_EQ(2u, generator.createTransactionId().getValue());

    EXPECT_EQ(3u, generator.setCurrentTransactionId(4294967294u).getValue());
    EXPECT_EQ(4294967294u, generator.createTransactionId().getValue());
    // After 4294967294 the generator wraps to 0. It skips 4294967295, which is the invalid id.
    EXPECT_EQ(0u, generator.createTransactionId().getValue());
    EXPECT_EQ(1u, generator.createTransactionId().getValue());

    // Setting the invalid id restarts the counter at 0.
    generator.setCurrentTransactionId(tq::TransactionId::INVALID_ID);
    EXPECT_EQ(0u, generator.createTransactionId().getValue());
    EXPECT_EQ(1u, generator.setCurrentTransactionId(7).getValue());
    EXPECT_EQ(7u, generator.createTransactionId().getValue());
}

TEST(TransactionId, DefaultsToTheInvalidId) {
    EXPECT_FALSE(tq::TransactionId().isValid());
    EXPECT_EQ(tq::TransactionId(4294967295u), tq::TransactionId());
}

// Streams the message into a log statement and returns the first captured text.
std::string printed(const tq::MessageCommon& message) {
    ara::log::LogCapture capture;
    auto logger = tq::testing::makeLogger("MSG");
    TQ_LOG_INFO(logger) << message;
    return capture.texts().at(0);
}

TEST(Message, PrintsItsTypeNameOrNumberAndItsId) {
    using M = tq::Message<MessageTypeDemo>;
    EXPECT_EQ("Message(type=UNKNOWN id=INVALID_ID)", printed(M(MessageTypeDemo::UNKNOWN)));
    EXPECT_EQ("Message(type=PROVIDE_ZUNO_SERVICE id=42)", printed(M(MessageTypeDemo::PROVIDE_ZUNO_SERVICE, 42u)));
    // The priority is not printed. 200 has no row, so it prints as a number.
    EXPECT_EQ("Message(type=200 id=3)", printed(M(static_cast<MessageTypeDemo>(200), tq::MessagePriority::HIGH, 3u)));
    EXPECT_EQ("Message(type=2 id=3)", printed(M(static_cast<MessageTypeDemo>(2), 3u)));
    // A bare MessageCommon prints only its id.
    EXPECT_EQ("id=5", printed(tq::MessageCommon(tq::TransactionId(5))));
}

TEST(Message, ConstructorsSetPriorityAndId) {
    using M = tq::Message<MessageTypeDemo>;
    const M plain(MessageTypeDemo::STOP);
    EXPECT_EQ(tq::MessagePriority::NORMAL, plain.getPriority());
    EXPECT_FALSE(plain.getTransactionId().isValid());
    const M both(MessageTypeDemo::STOP, tq::MessagePriority::HIGH, 9u);
    EXPECT_EQ(tq::MessagePriority::HIGH, both.getPriority());
    EXPECT_EQ(9u, both.getTransactionId().getValue());
    EXPECT_EQ(MessageTypeDemo::STOP, both.getMessageType());
}

}  // namespace
