// The engine binary from the outside: start, signals, log lines, exit codes.

#include "EngineProcess.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

namespace {

using qev::testing::EngineProcess;

// Returns the index of the first text that begins with prefix, since rfind at position 0 matches
// only there, or texts.size() when none does. So an EXPECT_LT whose left-hand line is missing
// fails.
std::size_t indexOf(const std::vector<std::string>& texts, const std::string& prefix) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].rfind(prefix, 0) == 0) {
            return i;
        }
    }
    return texts.size();
}

TEST(Engine, EndsInOrderWithExitCode0OnSigterm) {
    EngineProcess engine(QEV_BINARY);
    ASSERT_TRUE(engine.waitForLine("Time needed to start: "));
    engine.sendSignal(SIGTERM);
    EXPECT_EQ(0, engine.waitForExit());

    const auto main = engine.texts("MAIN");
    const std::size_t started = indexOf(main, "Time needed to start: ");
    // HEAL is the last module started: its line must come directly before the start time.
    EXPECT_EQ(started - 1, indexOf(main, "Started HEAL "));
    EXPECT_LT(started, indexOf(main, "Stopped CORE "));
    EXPECT_LT(indexOf(main, "Time needed to stop: "), indexOf(main, "Stopped HEAL "));
    EXPECT_LT(indexOf(main, "Stopped HEAL "), indexOf(main, "Shut down PERS "));
    EXPECT_LT(indexOf(main, "Shut down DIAG "), indexOf(main, "Time needed to shut down: "));
    // This checks that the shut-down time line exists, because the comparisons above prove only
    // their left-hand lines.
    EXPECT_LT(indexOf(main, "Time needed to shut down: "), main.size());
    const auto qev = engine.texts("QEV");
    // Comparing against the size asserts the SIGTERM line appears somewhere in the QEV context.
    EXPECT_NE(qev.size(), indexOf(qev, "Signal received: SIGTERM (15)"));
    EXPECT_EQ("Exit mainQEV exitcode=0", qev.back());

    // Every line of the run is a log line of one format, the platform stand-in's (its services
    // offered and withdrawn) among them.
    const std::regex format(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} QEV \S+ (fatal|error|warn|info|debug|verbose) .*)");
    for (const auto& line : engine.lines()) {
        EXPECT_TRUE(std::regex_match(line, format)) << line;
    }
    const auto com = engine.texts("COM");
    // The withdrawal must follow the offer, and the second check alone makes sure the withdrawal
    // line is present.
    EXPECT_LT(indexOf(com, "offered TriggerNotification/"), indexOf(com, "withdrew TriggerNotification/"));
    EXPECT_LT(indexOf(com, "withdrew TriggerNotification/"), com.size());
}

// Same start, signal and clean exit as with SIGTERM; only the logged signal name and number are
// checked.
TEST(Engine, SigintEndsItTheSameWay) {
    EngineProcess engine(QEV_BINARY);
    ASSERT_TRUE(engine.waitForLine("Time needed to start: "));
    engine.sendSignal(SIGINT);
    EXPECT_EQ(0, engine.waitForExit());
    EXPECT_TRUE(engine.waitForLine("Signal received: SIGINT (2)"));
}

// Unlike SIGTERM and SIGINT, SIGSEGV ends the run with exit code 1, after both the signal and a
// stack trace are logged.
TEST(Engine, SigsegvLogsTheSignalAndAStackTraceAndEndsWithExitCode1) {
    EngineProcess engine(QEV_BINARY);
    ASSERT_TRUE(engine.waitForLine("Time needed to start: "));
    engine.sendSignal(SIGSEGV);
    EXPECT_EQ(1, engine.waitForExit());
    EXPECT_TRUE(engine.waitForLine("Signal received: SIGSEGV (11)"));
    EXPECT_TRUE(engine.waitForLine("StackTrace for signal: SIGSEGV (11)"));
}

// SIGABRT is logged and then refused as a message, so the engine keeps running until the following
// SIGTERM, which still gives exit code 0.
TEST(Engine, SigabrtFromOutsideIsLoggedAndTheEngineGoesOn) {
    EngineProcess engine(QEV_BINARY);
    ASSERT_TRUE(engine.waitForLine("Time needed to start: "));
    engine.sendSignal(SIGABRT);
    ASSERT_TRUE(engine.waitForLine("Signal received: SIGABRT (6)"));
    ASSERT_TRUE(engine.waitForLine("Cannot process Message(type=SIGNAL_RECEIVED"));
    engine.sendSignal(SIGTERM);
    EXPECT_EQ(0, engine.waitForExit());
}

// The environment setting lets the PERS context's debug lines through; they are looked for only
// after the process has exited.
TEST(Engine, PlatformLogLevelSettingShowsDebugLines) {
    EngineProcess engine(QEV_BINARY, {{"ARA_LOG_LEVEL", "debug"}});
    ASSERT_TRUE(engine.waitForLine("Time needed to start: "));
    engine.sendSignal(SIGTERM);
    EXPECT_EQ(0, engine.waitForExit());
    EXPECT_TRUE(engine.waitForLine(" PERS debug "));
}

}  // namespace
