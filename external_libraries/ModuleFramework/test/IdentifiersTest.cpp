/*
 * Tests the identifier helpers: UUID text conversion and generation, the cycling id counter, the
 * version string, stack-trace logging and signal names. Expected texts are compared exactly as the
 * code writes them.
 */
#include <tq/Signal.h>
#include <tq/Uuid.h>
#include <tq/Version.h>
#include <tq/debug/StackTrace.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <stdexcept>

namespace {

TEST(Uuid, TextAndBytesRoundTrip) {
    const tq::Uuid zero{};
    EXPECT_EQ("00000000-0000-0000-0000-000000000000", tq::convertToString(zero));
    EXPECT_EQ(zero, tq::convertToUuid("00000000-0000-0000-0000-000000000000"));

    // Mixed digits and letters exercise both nibbles, and the upper-case input below checks that
    // parsing ignores case.
    const tq::Uuid bytes{0x12, 0x3e, 0x45, 0x67, 0xe8, 0x9b, 0x12, 0xd3, 0xa4, 0x56, 0x42, 0x66, 0x14, 0x17, 0x40, 0xff};
    EXPECT_EQ("123e4567-e89b-12d3-a456-4266141740ff", tq::convertToString(bytes));
    EXPECT_EQ(bytes, tq::convertToUuid("123E4567xE89B_12D3?A456 4266141740FF"));  // separators are not examined
}

TEST(Uuid, MalformedTextIsRejected) {
    // One text is a character short and one a character long, and both fail the length check
    // before any digit is read.
    for (const char* text : {"00000000-0000-0000-0000-00000000000", "00000000-0000-0000-0000-0000000000000"}) {
        try {
            tq::convertToUuid(text);
            ADD_FAILURE() << text;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ("UUID string to short/long!", e.what());
        }
    }
    // 'g' is not a hex digit, and hexValue throws a plain std::exception, hence the base type
    // here.
    EXPECT_THROW(tq::convertToUuid("0000000g-0000-0000-0000-000000000000"), std::exception);
}

TEST(UuidGenerator, MakesDistinctVersion4Texts) {
    // Requires lowercase hex, version 4 at the start of the third group and 8 to b at the start of
    // the fourth.
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string uuid = tq::UuidGenerator::generateUuid();
        EXPECT_TRUE(std::regex_match(uuid, form)) << uuid;
        seen.insert(uuid);
    }
    // All 200 texts must differ, so a repeated sequence would shrink the set.
    EXPECT_EQ(200u, seen.size());
}

TEST(UniqueIdGenerator, CyclesThroughItsClosedRange) {
    tq::UniqueIdGenerator counter(1, 3);
    std::vector<unsigned int> ids;
    for (int i = 0; i < 5; ++i) {
        ids.push_back(counter.createUniqueId());
    }
    EXPECT_EQ((std::vector<unsigned int>{1, 2, 3, 1, 2}), ids);
    // With min equal to max, the one value is returned every time.
    tq::UniqueIdGenerator single(7, 7);
    EXPECT_EQ(7u, single.createUniqueId());
    EXPECT_EQ(7u, single.createUniqueId());
}

TEST(Version, PrintsItsThreeParts) {
    EXPECT_EQ("0.0.115", tq::Version(0, 0, 115).getVersionString());
    EXPECT_EQ("0.0.115", tq::getTandorLibVersion().getVersionString());
}

TEST(StackTrace, NamesTheSignalAndLogsFrames) {
    ara::log::LogCapture capture;
    auto logger = tq::testing::makeLogger("QEV");
    tq::debug::printStackTrace(17, *logger);
    tq::debug::printStackTrace(64, *logger);
    const auto records = capture.records();
    EXPECT_EQ("StackTrace for signal: SICHLD (17)", records.at(0).text);
    EXPECT_TRUE(capture.contains("StackTrace for signal: UNKNOWN SIGNAL (64)"));
    // The two calls yield at least three records, and the second record, after the header, is at
    // warning level.
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(ara::log::LogLevel::kWarn, records.at(1).level);
}

TEST(Signal, NamesAsTheLogWritesThem) {
    EXPECT_STREQ("SIGTERM", tq::getSignalName(15));
    EXPECT_STREQ("SICHLD", tq::getSignalName(17));
    EXPECT_STREQ("SIGSYS", tq::getSignalName(31));
    // Numbers outside the known table, 0 and 40 here, give the same fallback text.
    EXPECT_STREQ("UNKNOWN SIGNAL", tq::getSignalName(0));
    EXPECT_STREQ("UNKNOWN SIGNAL", tq::getSignalName(40));
}

}  // namespace
