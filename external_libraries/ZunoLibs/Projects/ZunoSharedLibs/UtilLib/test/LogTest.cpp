/*
 * Checks the process-wide logging facade by adding a recording channel to its compound fan-out
 * channel, logging through the stream macros and then reading back the formatted texts and
 * priorities the recorder captured. The fixture sets the level to Information and attaches a
 * fresh, cleared recorder before each case, so every count starts from the case body. Further
 * cases cover level names, how client-supplied text is cut, the channel that forwards lines to a
 * host callback once a dispatcher sits in the service locator, and a fan-out that composes no line
 * when none of its channels would take it.
 */
#include "Logging/Log.h"

#include <cctype>
#include <regex>
#include <string>
#include <vector>

#include <Poco/Thread.h>
#include <gtest/gtest.h>

#include "ApplicationServices/ApplicationServices.h"
#include "Logging/CompoundLogChannel.h"
#include "Logging/OEMLogOutputChannel.h"
#include "Logging/SelectiveChannel.h"
#include "Logging/testing/RecordingChannel.h"
#include "OEMInterface/OEMDispatcher.h"
#include "OEMInterface/testing/HostLog.h"

namespace Logging {
namespace {

using testing::RecordingChannel;

// The timestamp the tests expect at the start of a prefixed line, e.g. 09:05:07.123.
const std::string TIME = R"(\d\d:\d\d:\d\d\.\d\d\d)";

// Every case runs in a process of its own; the facade's state is process-wide.
class LogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The level is set before the recorder is attached and the recorder is cleared afterwards, so
    // any line this change writes never counts towards a case.
    Log::SetLogLevel(Poco::Message::PRIO_INFORMATION, "");
    Log::GetCompoundLogChannel()->addChannel(recorder);
    // Drops whatever reached the recorder before the case body ran.
    recorder->clear();
  }

  Poco::AutoPtr<RecordingChannel> recorder{new RecordingChannel()};
};

TEST_F(LogTest, LineOfAThreadPocoDidNotCreateHasTimeLevelWordAndText)
{
  // A message is emitted only when a line break is streamed; everything streamed before it, here
  // "hello 42", becomes one line.
  ZUNO_LOG_INFO << "hello " << 42 << '\n';

  ASSERT_EQ(1u, recorder->messages().size());
  // A thread Poco did not create gets no "tid:" field, so the line is time, level word and text
  // only.
  EXPECT_TRUE(std::regex_match(recorder->texts()[0], std::regex("^" + TIME + " Info: hello 42$"))) << recorder->texts()[0];
  EXPECT_EQ(Poco::Message::PRIO_INFORMATION, recorder->messages()[0].priority);
}

TEST_F(LogTest, LineOfAPocoThreadCarriesItsNumberInFourColumns)
{
  struct Worker : Poco::Runnable
  {
    void run() override
    {
      // The Poco id is read on the worker itself so the expected "tid:" field can be built from
      // it.
      id = Poco::Thread::current()->id();
      ZUNO_LOG_WARNING << "from a worker" << '\n';
    }
    int id = 0;
  } worker;
  Poco::Thread thread;
  thread.start(worker);
  // Joining first ensures the id is stored and the line already recorded before either is read.
  thread.join();
  const int id = worker.id;

  std::string number = std::to_string(id);
  // Left-pads the id to four columns, e.g. 7 becomes "   7"; ids of four or more digits are left
  // as they are.
  number.insert(0, number.size() < 4 ? 4 - number.size() : 0, ' ');
  ASSERT_EQ(1u, recorder->messages().size());
  EXPECT_TRUE(std::regex_match(recorder->texts()[0], std::regex("^" + TIME + " tid:" + number + " Warning: from a worker$")))
    << recorder->texts()[0];
}

TEST_F(LogTest, StatementBelowTheLevelBuildsNothing)
{
  int evaluated = 0;
  auto expensive = [&] {
    ++evaluated;
    return "text";
  };
  // With the level at Information, the Debug and Trace statements must not evaluate their
  // operands, while the more severe Notice evaluates once and is recorded.
  ZUNO_LOG_DEBUG << expensive() << '\n';
  ZUNO_LOG_TRACE << expensive() << '\n';
  ZUNO_LOG_NOTICE << expensive() << '\n';

  EXPECT_EQ(1, evaluated);
  ASSERT_EQ(1u, recorder->messages().size());
  EXPECT_NE(std::string::npos, recorder->texts()[0].find(" Notice: text"));
}

TEST_F(LogTest, EachLineBreakEndsAMessageAndTextAfterTheLastBreakIsDropped)
{
  // The test expects "first" and "second" to be sent, the empty line after "\r\n" not to be sent,
  // and "third", which has no closing break, to be dropped.
  ZUNO_LOG_ERROR << "first\nsecond\r\n\nthird";

  ASSERT_EQ(2u, recorder->messages().size());
  EXPECT_TRUE(std::regex_match(recorder->texts()[0], std::regex("^" + TIME + " Error: first$")));
  // Only the first message of the statement is expected to carry the time and level prefix; later
  // lines arrive as bare text.
  EXPECT_EQ("second", recorder->texts()[1]);
}

TEST_F(LogTest, LevelChangeIsLoggedUnlessLoggingIsOff)
{
  // Changing the level writes a Fatal-priority notice naming the new level; an empty component is
  // reported as "unknown".
  Log::SetLogLevel(Poco::Message::PRIO_TRACE, "");
  EXPECT_EQ(Poco::Message::PRIO_TRACE, Log::GetLogLevel());
  ASSERT_EQ(1u, recorder->messages().size());
  EXPECT_TRUE(std::regex_match(recorder->texts()[0],
                               std::regex("^" + TIME + " Fatal: Log level changed to: Trace - component: unknown$")));

  recorder->clear();
  // Priority 0 switches logging off, so even a Fatal statement is dropped and this level change is
  // not written.
  Log::SetLogLevel(static_cast<Poco::Message::Priority>(0), "web");
  ZUNO_LOG_FATAL << "silenced" << '\n';
  EXPECT_TRUE(recorder->messages().empty());
  EXPECT_FALSE(Log::IsLogLevelActive(Poco::Message::PRIO_FATAL));
}

TEST_F(LogTest, ConfigurationHappensOnceAndReportsTheLevelEachTime)
{
  CompoundLogChannel* first = Log::GetCompoundLogChannel();
  CompoundLogChannel* second = Log::GetCompoundLogChannel();

  EXPECT_EQ(first, second);
  // The compound channel is the root logger's channel, so anything logged through the root logger
  // reaches the recorder.
  EXPECT_EQ(first, Poco::Logger::root().getChannel().get());
  // The test expects the two calls to leave two lines, the second reporting the level after
  // configuration.
  ASSERT_EQ(2u, recorder->messages().size());
  EXPECT_TRUE(std::regex_match(
    recorder->texts()[1], std::regex("^" + TIME + " Fatal: Current log level after configuration: Information - component: unknown$")));
  // Configuring again reports the level once more, now naming the service-registry component.
  Log::ConfigureLogging(Log::getComponentIdent_SR());
  EXPECT_NE(std::string::npos, recorder->texts().back().find("Information - component: service-registry"));
}

TEST_F(LogTest, RemovingAChannelThatWasNeverAddedChangesNothing)
{
  CompoundLogChannel* fanOut = Log::GetCompoundLogChannel();
  const auto before = fanOut->size();
  // A different channel object that was never added leaves the fan-out's size as it was.
  fanOut->removeChannel(Poco::AutoPtr<Poco::Channel>(new RecordingChannel()));
  EXPECT_EQ(before, fanOut->size());

  fanOut->removeChannel(recorder);
  recorder->clear();
  EXPECT_EQ(before - 1, fanOut->size());
  // Once removed, the recorder receives nothing further.
  ZUNO_LOG_INFO << "not recorded" << '\n';
  EXPECT_TRUE(recorder->messages().empty());
}

TEST(LogLevelNamesTest, EveryPriorityHasItsNameAndOthersAreUnknown)
{
  // Priorities 1 to 8 map to their names; 0 and 9 lie outside that range and give "unknown".
  const std::vector<std::pair<int, std::string>> cases{{0, "unknown"},     {1, "Fatal"},        {2, "Critical"},
                                                       {3, "Error"},       {4, "Warning"},      {5, "Notice"},
                                                       {6, "Information"}, {7, "Debug"},        {8, "Trace"},
                                                       {9, "unknown"}};
  for (const auto& c : cases)
  {
    EXPECT_EQ(c.second, Log::logLevelToString(static_cast<Poco::Message::Priority>(c.first))) << c.first;
  }
}

// What a client sends decides how long its text is, not how much of it the log takes.
TEST(ClientTextTest, ALongTextShowsItsFirstKibibyteAndItsLength)
{
  const std::string kib(1024, 'a');
  const std::string e = "\xC3\xA9";  // one character, two bytes
  struct Case
  {
    const char* name;
    std::string text;
    std::string shown;
  };
  // Texts of up to 1024 bytes pass unchanged; longer ones keep at most 1024 bytes and append the
  // full length. The cut never splits a UTF-8 character: with 1023 'a's the two-byte é would
  // straddle byte 1024, so only 1023 bytes are kept; with 1022 'a's it ends exactly at byte 1024
  // and stays. Stray continuation bytes are kept as raw bytes up to the limit: 1020 + 4 = 1024.
  const Case cases[] = {
    {"short", "GET /x", "GET /x"},
    {"one kibibyte", kib, kib},
    {"one byte more", kib + "b", kib + "... (1025 bytes)"},
    {"four mebibytes", kib + std::string(4 * 1024 * 1024 - 1024, 'b'), kib + "... (4194304 bytes)"},
    {"a character across the cut", kib.substr(1) + e + "z", kib.substr(1) + "... (1026 bytes)"},
    {"a character ending at the cut", kib.substr(2) + e + "z", kib.substr(2) + e + "... (1025 bytes)"},
    {"bytes of no character", kib.substr(4) + std::string(8, '\x80'),
     kib.substr(4) + std::string(4, '\x80') + "... (1028 bytes)"}};
  for (const Case& c : cases)
  {
    EXPECT_EQ(c.shown, clientText(c.text)) << c.name;
  }
}

// A mask that makes visible which bytes it was applied to; the cast through unsigned char keeps
// negative char values out of std::toupper.
std::string upperCase(const std::string& text)
{
  std::string result(text);
  for (char& c : result)
  {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return result;
}

TEST(ClientTextTest, TheMaskIsAppliedToThePartShownOnly)
{
  const std::string kib(1024, 'a');
  EXPECT_EQ("SHORT", clientText("short", &upperCase));
  // Only the 1024 kept bytes are masked: "tail" is cut away, the appended notice stays lower-case
  // and 1028 counts the unmasked input.
  EXPECT_EQ(std::string(1024, 'A') + "... (1028 bytes)", clientText(kib + "tail", &upperCase));
}

// The web-interface output's set-up: level, own channel, then the dispatcher in the locator.
TEST_F(LogTest, LinesReachTheHostOnlyOnceTheDispatcherIsRegisteredWithTheHostLevels)
{
  OEMInterface::testing::HostLog host;
  // Written before any dispatcher exists, so the recorder gets it but the host's expected lines do
  // not include it.
  ZUNO_LOG_INFO << "before the dispatcher" << '\n';
  {
    // The locator takes a shared reference, so the dispatcher outlives this block until
    // ApplicationServices::clear.
    Poco::SharedPtr<OEMInterface::OEMDispatcher> dispatcher(new OEMInterface::OEMDispatcher());
    dispatcher->registerCallback(CALLBACK_ID_LOG_MESSAGE, &host, OEMInterface::testing::HostLog::logCallback());
    ASSERT_TRUE(ApplicationServices::getLocator()->insert(&typeid(OEMInterface::OEMDispatcher), Poco::Any(dispatcher)));
  }
  // Changing the level after registration makes its Fatal notice the first line the host receives.
  Log::SetLogLevel(Poco::Message::PRIO_TRACE, "");
  ZUNO_LOG_NOTICE << "notice" << '\n';
  ZUNO_LOG_INFO << "info" << '\n';
  ZUNO_LOG_CRITICAL << "critical" << '\n';
  ZUNO_LOG_TRACE << "trace" << '\n';

  // Waits for the five expected lines, as the host may receive them only after the statements
  // return.
  ASSERT_TRUE(host.waitForLines(5));
  std::vector<std::pair<std::string, unsigned>> forwarded;
  for (const auto& line : host.lines())
  {
    // Drops the timestamp, which is everything up to the first space.
    forwarded.emplace_back(line.text.substr(line.text.find(' ') + 1), line.level);
  }
  // Host levels as this test expects them: Fatal and Critical both 224, Notice 96, Information
  // 128, Trace 32.
  const std::vector<std::pair<std::string, unsigned>> expected{{"Fatal: Log level changed to: Trace - component: unknown", 224},
                                                               {"Notice: notice", 96},
                                                               {"Info: info", 128},
                                                               {"Critical: critical", 224},
                                                               {"Trace: trace", 32}};
  EXPECT_EQ(expected, forwarded);
  EXPECT_NE(std::string::npos, recorder->texts().at(0).find("before the dispatcher"));
  // Empties the process-wide locator, releasing the dispatcher and its callback registration.
  ApplicationServices::clear();
}

// Takes warnings and worse only.
class WarningsOnly : public RecordingChannel, public SelectiveChannel
{
public:
  // Lower Poco priority values are more severe, so this accepts Fatal through Warning, values 1 to
  // 4.
  bool takes(Poco::Message::Priority priority) const override { return priority <= Poco::Message::PRIO_WARNING; }
};

// A suite of its own: it empties the process's fan-out for a while.
TEST(LogFanOutTest, ALineNoChannelWouldPassOnIsNotComposed)
{
  // Trace lets every statement pass the level check, leaving the channels alone to decide whether
  // a line is composed.
  Log::SetLogLevel(Poco::Message::PRIO_TRACE, "");
  CompoundLogChannel* fanOut = Log::GetCompoundLogChannel();
  // The channels are copied before removal, so the loop does not walk the container it changes and
  // they can be put back at the end.
  const std::vector<Poco::AutoPtr<Poco::Channel>> channels(fanOut->begin(), fanOut->end());
  for (const auto& channel : channels)
  {
    fanOut->removeChannel(channel);
  }
  Poco::AutoPtr<WarningsOnly> selective(new WarningsOnly());
  fanOut->addChannel(selective);
  int composed = 0;
  auto text = [&composed] {
    ++composed;
    return "text";
  };

  // No remaining channel takes Information, so the operand is not evaluated; the Warning line is.
  ZUNO_LOG_INFO << text() << '\n';
  ZUNO_LOG_WARNING << text() << '\n';
  EXPECT_EQ(1, composed);
  EXPECT_EQ(1u, selective->messages().size());

  // A channel that passes on every line has every line composed again.
  Poco::AutoPtr<RecordingChannel> everything(new RecordingChannel());
  fanOut->addChannel(everything);
  ZUNO_LOG_INFO << text() << '\n';
  EXPECT_EQ(2, composed);
  EXPECT_EQ(1u, everything->messages().size());
  fanOut->removeChannel(everything);
  // With only the warnings channel left, a Debug statement again composes nothing.
  ZUNO_LOG_DEBUG << text() << '\n';
  EXPECT_EQ(2, composed);

  fanOut->removeChannel(selective);
  // Restores the original fan-out for later cases in this process.
  for (const auto& channel : channels)
  {
    fanOut->addChannel(channel);
  }
}

TEST(OEMLogOutputChannelTest, TakesLinesOnlyWhileTheHostListens)
{
  Poco::AutoPtr<OEMLogOutputChannel> channel(new OEMLogOutputChannel());
  // With no dispatcher holding a log callback, the channel takes nothing.
  EXPECT_FALSE(channel->takes(Poco::Message::PRIO_ERROR));
  OEMInterface::testing::HostLog host;
  {
    OEMInterface::OEMDispatcher dispatcher;
    dispatcher.registerCallback(CALLBACK_ID_LOG_MESSAGE, &host, OEMInterface::testing::HostLog::logCallback());
    EXPECT_TRUE(channel->takes(Poco::Message::PRIO_ERROR));
    EXPECT_TRUE(channel->takes(Poco::Message::PRIO_TRACE));
    // Priority 9 has no host level, as hostLevel(9) returns 0 below, so it is refused even while
    // the host listens.
    EXPECT_FALSE(channel->takes(static_cast<Poco::Message::Priority>(9)));
    dispatcher.unregisterCallback(CALLBACK_ID_LOG_MESSAGE, &host, OEMInterface::testing::HostLog::logCallback());
    EXPECT_FALSE(channel->takes(Poco::Message::PRIO_ERROR));
    // Registered again so that the dispatcher's destruction, not this unregistration, is what the
    // last check observes.
    dispatcher.registerCallback(CALLBACK_ID_LOG_MESSAGE, &host, OEMInterface::testing::HostLog::logCallback());
  }
  // A dispatcher that goes takes its listeners with it.
  EXPECT_FALSE(channel->takes(Poco::Message::PRIO_ERROR));
}

TEST(OEMLogOutputChannelTest, OnlyPrioritiesHaveAHostLevel)
{
  EXPECT_EQ(0u, OEMLogOutputChannel::hostLevel(0));
  EXPECT_EQ(0u, OEMLogOutputChannel::hostLevel(9));
  // Further host levels as the tests expect: Warning 160, Error 192 and Debug 64; values outside 1
  // to 8 give 0.
  EXPECT_EQ(160u, OEMLogOutputChannel::hostLevel(Poco::Message::PRIO_WARNING));
  EXPECT_EQ(192u, OEMLogOutputChannel::hostLevel(Poco::Message::PRIO_ERROR));
  EXPECT_EQ(64u, OEMLogOutputChannel::hostLevel(Poco::Message::PRIO_DEBUG));
}

}  // namespace
}  // namespace Logging
