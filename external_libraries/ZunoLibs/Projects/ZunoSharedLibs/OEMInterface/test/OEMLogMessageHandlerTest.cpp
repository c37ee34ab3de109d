/*
 * Tests OEMLogMessageHandler, a Poco runnable that delivers queued OEMLogMsg lines to the callback
 * entries each message carries, and how OEMDispatcher::callLogMessage feeds it. Lines are accepted
 * only while run is active. Shutdown drops queued lines but lets the one already in delivery
 * finish. HostLog hooks run on the log thread, and a Gate holds that thread inside a delivery so a
 * test can act mid-delivery.
 */
#include "OEMInterface/OEMLogMessageHandler.h"

#include <Poco/Thread.h>
#include <gtest/gtest.h>

#include "OEMInterface/OEMDispatcher.h"
#include "OEMInterface/testing/HostLog.h"

namespace OEMInterface {
namespace {

using testing::Gate;
using testing::HostLog;
using testing::HostLogLine;

// The message carries its own fixed callback list, one entry for the given HostLog, so the handler
// can deliver it without a dispatcher.
Poco::AutoPtr<OEMLogMsg> line(const std::string& text, HostLog& log)
{
  return new OEMLogMsg(text, ZUNO_LOGLEVEL_INFO,
                       {UntypedCallbackEntry(CALLBACK_ID_LOG_MESSAGE, &log, nullptr, HostLog::logCallback())});
}

TEST(OEMLogMessageHandlerTest, LinesAreAcceptedOnlyWhileTheLogThreadServes)
{
  HostLog log;
  OEMLogMessageHandler handler;
  // Queued before the thread starts, so this line must be dropped.
  handler.enqueueMessage(line("before run", log));

  Poco::Thread thread;
  thread.start(handler);
  handler.enqueueMessage(line("probe", log));
  while (!handler.isRunning())
  {
    // The probe may be dropped as well until run has begun; keep probing until one gets in.
    Poco::Thread::yield();
    handler.enqueueMessage(line("probe", log));
  }
  handler.enqueueMessage(line("served", log));
  // Waiting for "served" makes sure it was delivered before shutdown begins.
  ASSERT_TRUE(log.waitForText("served"));
  handler.shutdown();
  thread.join();
  // Queued after the thread has ended, so this line must be dropped.
  handler.enqueueMessage(line("after shutdown", log));

  // The number of accepted probes varies from run to run, so only membership is checked. Neither
  // "before run" nor "after shutdown" may appear.
  for (const auto& text : log.texts())
  {
    EXPECT_TRUE(text == "probe" || text == "served") << text;
  }
}

TEST(OEMLogMessageHandlerTest, LinesQueuedAtShutdownAreDroppedButTheOneInDeliveryCompletes)
{
  HostLog log;
  Gate gate;
  // The hook runs on the log thread while "first" is delivered. gate.pass is reached there, and
  // the test waits until the thread is held before queuing more.
  log.setHook([&](const std::string& text) {
    if (text == "first")
    {
      gate.pass();
    }
  });
  OEMLogMessageHandler handler;
  Poco::Thread thread;
  thread.start(handler);
  while (!handler.isRunning())
  {
    Poco::Thread::yield();
  }
  handler.enqueueMessage(line("first", log));
  ASSERT_TRUE(gate.waitUntilHeld());
  handler.enqueueMessage(line("second", log));
  handler.enqueueMessage(line("third", log));

  // Shutdown happens while the thread is held. Once the gate opens, "first" completes and "second"
  // and "third" are dropped.
  handler.shutdown();
  gate.open();
  thread.join();

  EXPECT_EQ((std::vector<std::string>{"first"}), log.texts());
}

// With shutdown requested before start, run must return promptly. The 10-second tryJoin bounds the
// wait.
TEST(OEMLogMessageHandlerTest, ShutdownBeforeRunEndsTheThreadAtOnce)
{
  OEMLogMessageHandler handler;
  handler.shutdown();
  Poco::Thread thread;
  thread.start(handler);
  EXPECT_TRUE(thread.tryJoin(10000));
  EXPECT_FALSE(handler.isRunning());
}

TEST(OEMHostLogTest, EveryLogCallbackGetsEachLineInRegistrationOrderWithTheTextAsArgument)
{
  HostLog first;
  HostLog second;
  std::vector<const HostLog*> order;
  std::mutex orderMutex;
  // The hooks run on the log thread, so the shared order vector is guarded by a mutex.
  first.setHook([&](const std::string&) { std::lock_guard<std::mutex> l(orderMutex); order.push_back(&first); });
  second.setHook([&](const std::string&) { std::lock_guard<std::mutex> l(orderMutex); order.push_back(&second); });
  OEMDispatcher dispatcher;
  dispatcher.registerCallback(CALLBACK_ID_LOG_MESSAGE, &first, HostLog::logCallback());
  dispatcher.registerCallback(CALLBACK_ID_LOG_MESSAGE, &second, HostLog::logCallback());

  // Client-controlled text such as a URL must reach the host as text, never as a format.
  dispatcher.callLogMessage(ZUNO_LOGLEVEL_WARNING, "GET /api/v1/%s%n%d\n");

  ASSERT_TRUE(second.waitForLines(1));
  ASSERT_TRUE(first.waitForLines(1));
  const HostLogLine expected{"GET /api/v1/%s%n%d\n", ZUNO_LOGLEVEL_WARNING, 0};
  EXPECT_EQ(expected, first.lines().at(0));
  EXPECT_EQ(expected, second.lines().at(0));
  std::lock_guard<std::mutex> l(orderMutex);
  // Every callback must get the line, in the order the callbacks were registered.
  EXPECT_EQ((std::vector<const HostLog*>{&first, &second}), order);
}

TEST(OEMHostLogTest, ALineCarriesTheCallbacksRegisteredWhenItWasHandedOver)
{
  HostLog early;
  HostLog late;
  Gate gate;
  early.setHook([&](const std::string& text) {
    if (text == "hold")
    {
      gate.pass();
    }
  });
  OEMDispatcher dispatcher;
  dispatcher.registerCallback(CALLBACK_ID_LOG_MESSAGE, &early, HostLog::logCallback());
  // "hold" keeps the log thread inside early's delivery while the table is changed below.
  dispatcher.callLogMessage(ZUNO_LOGLEVEL_INFO, "hold");
  ASSERT_TRUE(gate.waitUntilHeld());

  // "queued" is handed over before the table changes, so it must go only to early. "after change"
  // is handed over after, so it must go only to late. This shows each line keeps the callback list
  // it had when queued.
  dispatcher.callLogMessage(ZUNO_LOGLEVEL_INFO, "queued");
  dispatcher.registerCallback(CALLBACK_ID_LOG_MESSAGE, &late, HostLog::logCallback());
  dispatcher.unregisterCallback(CALLBACK_ID_LOG_MESSAGE, &early, HostLog::logCallback());
  dispatcher.callLogMessage(ZUNO_LOGLEVEL_INFO, "after change");
  gate.open();

  ASSERT_TRUE(late.waitForLines(1));
  ASSERT_TRUE(early.waitForLines(2));
  EXPECT_EQ((std::vector<std::string>{"hold", "queued"}), early.texts());
  EXPECT_EQ((std::vector<std::string>{"after change"}), late.texts());
}

TEST(OEMHostLogTest, ALineWithoutLogCallbackIsDroppedAndLeavesAnEmptyList)
{
  OEMDispatcher dispatcher;
  dispatcher.callLogMessage(ZUNO_LOGLEVEL_INFO, "nobody listens");
  // A line with no log callback is silently dropped and leaves the LOG_MESSAGE list empty. A null
  // text is refused with std::logic_error.
  EXPECT_TRUE(dispatcher.getCallbacks(CALLBACK_ID_LOG_MESSAGE).empty());
  EXPECT_THROW(dispatcher.callLogMessage(ZUNO_LOGLEVEL_INFO, nullptr), std::logic_error);
}

}  // namespace
}  // namespace OEMInterface
