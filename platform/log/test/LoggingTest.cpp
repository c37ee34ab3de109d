/*
 * Checks the console line format, the escaping of message text, one logger per context, threshold
 * filtering and capture waiting across threads. capturedStdout points descriptor 1 at a pipe while
 * the body runs and reads the pipe afterwards. InitLogging acts only on its first call in the
 * process, so every test calls it with the same values, and the order of the tests does not
 * matter.
 */
#include <ara/log/LogCapture.h>
#include <ara/log/logging.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <thread>
#include <unistd.h>

namespace {

using ara::log::LogLevel;

// Runs `body` with standard output redirected into a pipe and returns what it wrote.
template <typename F>
std::string capturedStdout(F body) {
    int fds[2];
    EXPECT_EQ(0, ::pipe(fds));
    const int saved = ::dup(STDOUT_FILENO);
    ::dup2(fds[1], STDOUT_FILENO);
    // Everything the body writes stays in the pipe until the body returns, because reading starts
    // only afterwards.
    body();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    ::close(fds[1]);
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    return out;
}

TEST(AraLog, ConsoleLinesCarryStampAppContextLevelAndTheTextUnchanged) {
    ara::log::InitLogging("QEV", "test", LogLevel::kInfo, ara::log::LogMode::kRemote, "");
    auto& logger = ara::log::CreateLogger("CORE", "core");
    const std::string out = capturedStdout([&] {
        logger.LogWarn() << "Cannot process " << "Message(type=STOP id=INVALID_ID)";
        // With the info threshold, this line is absent from the expected output.
        logger.LogDebug() << "hidden";
        logger.LogInfo() << std::uint64_t{42} << " " << std::int64_t{-1};
    });
    // regex_match has to match the whole output, so exactly the warn and info lines must appear,
    // each with a stamp such as "2024-01-02 03:04:05.678".
    const std::regex form(
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} QEV CORE warn Cannot process Message\\(type=STOP "
        "id=INVALID_ID\\)\\n"
        "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} QEV CORE info 42 -1\\n");
    EXPECT_TRUE(std::regex_match(out, form)) << out;
}

struct Shown {
    const char* name;
    std::string text;
    std::string line;
};

class ConsoleText : public ::testing::TestWithParam<Shown> {};

// A message cannot break its line, forge another, or reorder what a reader sees.
TEST_P(ConsoleText, HiddenAndControlCharactersAreWrittenAsEscapes) {
    ara::log::InitLogging("QEV", "test", LogLevel::kInfo, ara::log::LogMode::kRemote, "");
    auto& logger = ara::log::CreateLogger("CHEC", "checker");
    const std::string out = capturedStdout([&] { logger.LogInfo() << GetParam().text; });
    const auto head = out.find(" QEV CHEC info ");
    ASSERT_NE(std::string::npos, head) << out;
    // 15 is the length of " QEV CHEC info ", so the comparison starts at the first character of
    // the escaped text.
    EXPECT_EQ(GetParam().line + "\n", out.substr(head + 15));
}

// Each case's name becomes the name of its test.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleText,
    ::testing::Values(Shown{"LineBreak", "a\nb\r", "a\\x0ab\\x0d"},
                      Shown{"TerminalEscape", "\x1b[31mred", "\\x1b[31mred"},
                      Shown{"Delete", "x\x7f", "x\\x7f"},
                      Shown{"C1Control", "x\xc2\x85y\xc2\x9b", "x\\u0085y\\u009b"},
                      Shown{"LineAndParagraphSeparators", "a\xe2\x80\xa8" "b\xe2\x80\xa9", "a\\u2028b\\u2029"},
                      Shown{"BidiOverrideAndIsolate", "id=\xe2\x80\xae" "AAAA\xe2\x81\xa6", "id=\\u202eAAAA\\u2066"},
                      Shown{"BidiMarks", "\xe2\x80\x8f\xd8\x9c", "\\u200f\\u061c"},
                      Shown{"InvalidBytes", "a\xff\x80" "b", "a\\xff\\x80b"},
                      Shown{"OverlongSlash", "\xc0\xaf", "\\xc0\\xaf"},
                      Shown{"Surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
                      Shown{"TruncatedAtTheEnd", "ok\xe2\x80", "ok\\xe2\\x80"},
                      Shown{"OtherTextUnchanged", "Gr\xc3\xbc\xc3\x9f \xe2\x9c\x93 \xf0\x9f\x9a\x97 \\n",
                            "Gr\xc3\xbc\xc3\x9f \xe2\x9c\x93 \xf0\x9f\x9a\x97 \\n"}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST(AraLog, OneLoggerPerContextAndTheThresholdFilters) {
    ara::log::LogCapture capture(LogLevel::kWarn);
    auto& a = ara::log::CreateLogger("A", "");
    // The same address comes back for the same id, even with a different description.
    EXPECT_EQ(&a, &ara::log::CreateLogger("A", "other description"));
    EXPECT_TRUE(a.IsLogEnabled(LogLevel::kWarn));
    EXPECT_FALSE(a.IsLogEnabled(LogLevel::kInfo));
    // Off is never enabled, whatever the threshold.
    EXPECT_FALSE(a.IsLogEnabled(LogLevel::kOff));
    a.LogInfo() << "dropped";
    a.LogError() << "kept";
    ASSERT_EQ(1u, capture.records().size());
    EXPECT_EQ("A", capture.records()[0].context);
    EXPECT_EQ(LogLevel::kError, capture.records()[0].level);
    EXPECT_EQ("kept", capture.records()[0].text);
    capture.clear();
    EXPECT_TRUE(capture.records().empty());
}

TEST(AraLog, CaptureWaitsForALineFromAnotherThread) {
    ara::log::LogCapture capture;
    // The line is logged on another thread; waitForText has to see it arrive with context "T".
    std::thread writer([] { ara::log::CreateLogger("T", "").LogInfo() << "done"; });
    EXPECT_TRUE(capture.waitForText("done", "T"));
    writer.join();
    // Text that is never logged makes a 1 ms wait return false.
    EXPECT_FALSE(capture.waitForText("never", "T", std::chrono::milliseconds(1)));
}

}  // namespace
