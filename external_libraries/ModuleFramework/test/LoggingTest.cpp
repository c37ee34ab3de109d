/*
 * Tests the logging layer against the platform log capture: one-time process setup, splitting of
 * long texts, level mapping and filtering, copied log streams, and the TQ_LOG statements.
 * LogCapture records what reaches the platform, with its level and context id. FreshLogging lets a
 * test see logging as never set up and restores the real setup afterwards.
 */
#include <tq/log/HasLogger.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

using ara::log::LogCapture;
using tq::log::LoggerBase;
using tq::log::LogLevel;

/// Logging is set up once per process, by whichever test comes first: a case about that set-up
/// sees a process before it, and gives the process its set-up back at its end.
class FreshLogging {
public:
    // Saves every static logging setting so the destructor can put it back, then clears both
    // initialized flags.
    FreshLogging()
        : appId_(LoggerBase::APP_ID),
          description_(LoggerBase::APP_DESCRIPTION),
          initialized_(LoggerBase::IS_INITIALIZED),
          platformInitialized_(tq::log::ARALogger::IS_INITIALIZED),
          level_(LoggerBase::DEFAULT_LOG_LEVEL) {
        LoggerBase::IS_INITIALIZED = false;
        tq::log::ARALogger::IS_INITIALIZED = false;
    }
    ~FreshLogging() {
        LoggerBase::APP_ID = appId_;
        LoggerBase::APP_DESCRIPTION = description_;
        LoggerBase::IS_INITIALIZED = initialized_;
        tq::log::ARALogger::IS_INITIALIZED = platformInitialized_;
        LoggerBase::DEFAULT_LOG_LEVEL = level_;
    }
    FreshLogging(const FreshLogging&) = delete;
    FreshLogging& operator=(const FreshLogging&) = delete;

private:
    const std::string appId_;
    const std::string description_;
    const bool initialized_;
    const bool platformInitialized_;
    const LogLevel level_;
};

TEST(Logging, LoggerBeforeInitLoggingThrows) {
    const FreshLogging fresh;
    try {
        tq::log::ARALogger logger("CTX");
        // Reached only if the constructor did not throw.
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("Logger is not initialized!", e.what());
    }
}

TEST(Logging, SecondInitLoggingChangesNothing) {
    const FreshLogging fresh;
    tq::log::LoggerBase::initLogging("QEV", "first", LogLevel::INFO);
    // The second call's id, description and level are all ignored.
    tq::log::LoggerBase::initLogging("OTHER", "second", LogLevel::DEBUG);
    EXPECT_EQ("QEV", tq::log::LoggerBase::APP_ID);
    EXPECT_EQ("first", tq::log::LoggerBase::APP_DESCRIPTION);
    EXPECT_EQ(LogLevel::INFO, tq::log::LoggerBase::DEFAULT_LOG_LEVEL);
}

struct SplitCase {
    std::size_t length;
    std::vector<std::string> prefixes;  // empty: sent whole, without prefix
    // The length of the final piece, since every piece before it is 1379 long.
    std::size_t lastPieceLength;
};

class LongTexts : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LongTexts, AreSentInNumberedPiecesOfAtMost1379Characters) {
    LogCapture capture;
    auto logger = tq::testing::makeLogger("CTX");
    const SplitCase c = GetParam();
    std::string text(c.length, 'x');
    // A distinct last character shows that the pieces are joined in order and that none is lost.
    text.back() = 'y';
    logger->info(text);

    const auto sent = capture.texts("CTX");
    if (c.prefixes.empty()) {
        ASSERT_EQ(1u, sent.size());
        EXPECT_EQ(text, sent[0]);
        return;
    }
    ASSERT_EQ(c.prefixes.size(), sent.size());
    std::string joined;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // Each piece must start with its index and a colon, and the rest is the text piece.
        ASSERT_EQ(0u, sent[i].rfind(c.prefixes[i], 0)) << sent[i].substr(0, 8);
        const std::string piece = sent[i].substr(c.prefixes[i].size());
        EXPECT_EQ(i + 1 < sent.size() ? 1379u : c.lastPieceLength, piece.size());
        joined += piece;
    }
    EXPECT_EQ(text, joined);
}

// Examples: 1380 characters split as 1379 + 1, 2758 as 2 × 1379, and 4138 as 3 × 1379 + 1 in four
// pieces.
INSTANTIATE_TEST_SUITE_P(Logging, LongTexts,
                         ::testing::Values(SplitCase{1379, {}, 1379}, SplitCase{1380, {"0:", "1:"}, 1},
                                           SplitCase{2758, {"0:", "1:"}, 1379},
                                           SplitCase{4138, {"0:", "1:", "2:", "3:"}, 1}),
                         [](const auto& tested) { return "length" + std::to_string(tested.param.length); });

TEST(Logging, LevelsMapOntoThePlatformAndOffOrUnknownSendNothing) {
    LogCapture capture;
    auto logger = tq::testing::makeLogger("CTX");
    // Levels 0 to 7 are tried, and only 1 to 6 reach the platform, each with the same number, so 0
    // and 7 send nothing.
    for (int level = 0; level <= 7; ++level) {
        logger->log(static_cast<LogLevel>(level), "level " + std::to_string(level));
    }
    const auto records = capture.records();
    ASSERT_EQ(6u, records.size());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(i + 1, static_cast<int>(records[static_cast<std::size_t>(i)].level));
        EXPECT_EQ("level " + std::to_string(i + 1), records[static_cast<std::size_t>(i)].text);
    }
    // An out-of-range level maps to 6 rather than failing.
    EXPECT_EQ(6, tq::log::ARALogger::mapLogLevel(static_cast<LogLevel>(9)));
}

TEST(Logging, ThePlatformFiltersAndSetLogLevelHasNoEffect) {
    LogCapture capture(ara::log::LogLevel::kInfo);
    auto logger = tq::testing::makeLogger("CTX");
    // Asking for verbose still leaves debug off, since only the capture's threshold decides.
    logger->setLogLevel(LogLevel::VERBOSE);
    EXPECT_TRUE(logger->isLogEnabled(LogLevel::INFO));
    EXPECT_FALSE(logger->isLogEnabled(LogLevel::DEBUG));
    EXPECT_FALSE(logger->isLogEnabled(static_cast<LogLevel>(9)));
    logger->debug("hidden");
    logger->info("shown");
    EXPECT_EQ(std::vector<std::string>{"shown"}, capture.texts());
}

TEST(Logging, CopiedStreamSendsItsLineOnceWhenTheLastHandleGoes) {
    LogCapture capture;
    auto logger = tq::testing::makeLogger("CTX");
    // Heap copies let the test choose the order in which the handles die.
    auto* first = new tq::log::LogStream(logger->getLogStream(LogLevel::WARNING));
    *first << "a" << 1;
    auto* second = new tq::log::LogStream(*first);
    {
        tq::log::LogStream third(*second);
        third << "b" << true;
    }
    // All three handles share one line, so deleting one of the two remaining copies sends nothing.
    // The last one sends the whole text, with true written as 1.
    delete first;
    EXPECT_TRUE(capture.texts().empty());
    delete second;
    EXPECT_EQ(std::vector<std::string>{"a1b1"}, capture.texts());
}

struct Expensive {
    int* formatted;
};
// Counts each formatting, to show whether a log statement built its text at all.
std::ostream& operator<<(std::ostream& out, const Expensive& e) {
    ++*e.formatted;
    return out << "expensive";
}

class Owner : public tq::log::HasLogger {
public:
    void report(int* formatted) {
        TQ_LOG_DEBUG(*this) << Expensive{formatted};
        TQ_LOG_INFO(*this) << Expensive{formatted};
    }
};

TEST(Logging, NoTextIsBuiltForADisabledLevelNorBeforeTheOwnerHasALogger) {
    LogCapture capture(ara::log::LogLevel::kInfo);
    Owner owner;
    int formatted = 0;
    // With no logger, even the highest level is off.
    EXPECT_FALSE(owner.LogEnabled(LogLevel::FATAL));  // no logger yet
    owner.report(&formatted);
    EXPECT_EQ(0, formatted);
    owner.setLogger(tq::testing::makeLogger("OWN"));
    owner.report(&formatted);
    // Only the INFO line was formatted, since the DEBUG one was skipped at the info threshold.
    EXPECT_EQ(1, formatted);
    EXPECT_EQ(std::vector<std::string>{"expensive"}, capture.texts("OWN"));
}

TEST(Logging, AStatementTakesAPointerOrASharedLoggerAndSkipsAMissingOne) {
    LogCapture capture;
    int formatted = 0;
    std::shared_ptr<LoggerBase> none;
    // A null shared pointer, a null raw pointer and a null temporary each skip their statement
    // without formatting anything.
    TQ_LOG_ERROR(none) << Expensive{&formatted};
    TQ_LOG_ERROR(none.get()) << Expensive{&formatted};
    TQ_LOG(std::shared_ptr<LoggerBase>(), LogLevel::ERROR) << Expensive{&formatted};
    EXPECT_EQ(0, formatted);
    auto logger = tq::testing::makeLogger("SRC");
    TQ_LOG_WARN(logger) << "shared " << 1;
    TQ_LOG_WARN(logger.get()) << "pointer " << 2;
    // A temporary shared logger lives until its line is sent.
    TQ_LOG(tq::testing::makeLogger("TMP"), LogLevel::INFO) << "temporary";
    EXPECT_EQ((std::vector<std::string>{"shared 1", "pointer 2"}), capture.texts("SRC"));
    EXPECT_EQ(std::vector<std::string>{"temporary"}, capture.texts("TMP"));
}

TEST(Logging, AnElseAfterAStatementBelongsToTheCallersIf) {
    std::shared_ptr<LoggerBase> none;
    bool elseTaken = false;
    const bool condition = false;
    // This if has no braces, so an else inside the macro's expansion would capture the else below.
    // The test shows the else binds to this if.
    if (condition)
        TQ_LOG_ERROR(none) << "never";
    else
        elseTaken = true;
    EXPECT_TRUE(elseTaken);
}

}  // namespace
