/*
 * Tests OEMDispatcher's callback table: registration, duplicate and null handling, order within
 * each id, removal, lookup and clearing, the visitor's check for async entries, and the event
 * raised on destruction. Each fixture test starts with a dispatcher that has hostLog registered as
 * its log callback. The dispatcher's own diagnostic lines therefore reach hostLog and can be
 * compared as text, level and a third field. Lines arrive on another thread, so tests wait for
 * them before reading.
 */
#include "OEMInterface/OEMDispatcher.h"

#include <sstream>
#include <string>

#include <Poco/Delegate.h>
#include <gtest/gtest.h>

#include "OEMInterface/testing/HostLog.h"

namespace OEMInterface {
namespace {

using testing::HostLog;
using testing::HostLogLine;

// The bodies are empty because only the two distinct, non-null function addresses matter: the
// table stores and compares them as callbacks.
void hostCallbackF() {}
void hostCallbackG() {}
const void* const F = reinterpret_cast<const void*>(&hostCallbackF);
const void* const G = reinterpret_cast<const void*>(&hostCallbackG);
// Only the addresses of these ints are used, as distinct non-null contexts.
int contextA = 0;
int contextB = 0;
int contextC = 0;

class OEMDispatcherTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Registered before every test, so the dispatcher's log lines reach hostLog. It also means the
    // LOG_MESSAGE list is never empty at the start of a test.
    ASSERT_EQ(CALLBACK_RESULT_OK, dispatcher.registerCallback(CALLBACK_ID_LOG_MESSAGE, &hostLog, HostLog::logCallback()));
  }

  // Flattens one id's list into (context, callback) pairs, so a test can compare order with a
  // single EXPECT_EQ. It also checks that every entry carries the id it was looked up under.
  std::vector<std::pair<const void*, const void*>> pairs(CallbackID_t id)
  {
    std::vector<std::pair<const void*, const void*>> result;
    for (const auto& entry : dispatcher.getCallbacks(id))
    {
      EXPECT_EQ(id, entry.callbackId);
      result.emplace_back(entry.context, entry.callback);
    }
    return result;
  }

  HostLog hostLog;
  OEMDispatcher dispatcher;
};

TEST_F(OEMDispatcherTest, RegisteredCallbackIsStoredUnderItsIdWithoutRequest)
{
  EXPECT_EQ(CALLBACK_RESULT_OK, dispatcher.registerCallback(CALLBACK_ID_SYNC_REQUEST, &contextA, F));

  const auto& list = dispatcher.getCallbacks(CALLBACK_ID_SYNC_REQUEST);
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(CALLBACK_ID_SYNC_REQUEST, list[0].callbackId);
  EXPECT_EQ(&contextA, list[0].context);
  EXPECT_EQ(F, list[0].callback);
  // An entry registered directly has no request bound to it. It points at the shared null request
  // context and reports NO_REQUEST_ID.
  EXPECT_EQ(&NullRequestCallContext_t::instance(), list[0].requestCallContext);
  EXPECT_EQ(NO_REQUEST_ID, list[0].getRequestId());
}

TEST_F(OEMDispatcherTest, RegisteringAPairTwiceKeepsOneEntryAndTellsTheHost)
{
  dispatcher.registerCallback(CALLBACK_ID_SYNC_REQUEST, &contextA, F);
  // The repeated registration still returns OK. The duplicate shows up only as a debug line, and
  // the list keeps one entry.
  EXPECT_EQ(CALLBACK_RESULT_OK, dispatcher.registerCallback(CALLBACK_ID_SYNC_REQUEST, &contextA, F));

  EXPECT_EQ(1u, dispatcher.getCallbacks(CALLBACK_ID_SYNC_REQUEST).size());
  std::ostringstream context;
  context << static_cast<const void*>(&contextA);
  ASSERT_TRUE(hostLog.waitForLines(1));
  // The line prints the sync-request id as 6 and formats the context as an ostream pointer, which
  // is why the expected text is built with the same ostringstream conversion.
  EXPECT_EQ((HostLogLine{"Debug: Callback (id: 6, ctx: " + context.str() + ") already registered.\n", ZUNO_LOGLEVEL_DEBUG, 0}),
            hostLog.lines().at(0));
}

TEST_F(OEMDispatcherTest, EntriesKeepTheirRegistrationOrderWithinEachId)
{
  dispatcher.registerCallback(CALLBACK_ID_SYNC_REQUEST, &contextB, F);
  dispatcher.registerCallback(CALLBACK_ID_SYNC_REQUEST, &contextA, F);
  dispatcher.registerCallback(CALLBACK_ID_SEND_EVENT, &contextA, F);
  // The same context with a different callback is a new pair, so {&contextA, G} is appended. The
  // SEND_EVENT registration goes to its own list and does not affect the SYNC_REQUEST order.
  dispatcher.registerCallback(CALLBACK_ID_SYNC_REQUEST, &contextA, G);

  using Pairs = std::vector<std::pair<const void*, const void*>>;
  EXPECT_EQ((Pairs{{&contextB, F}, {&contextA, F}, {&contextA, G}}), pairs(CALLBACK_ID_SYNC_REQUEST));
  EXPECT_EQ((Pairs{{&contextA, F}}), pairs(CALLBACK_ID_SEND_EVENT));
}

TEST_F(OEMDispatcherTest, UnregisterRemovesOnlyTheMatchingEntryOfItsId)
{
  dispatcher.registerCallback(CALLBACK_ID_SYNC_REQUEST, &contextA, F);
  dispatcher.registerCallback(CALLBACK_ID_SYNC_REQUEST, &contextB, F);
  dispatcher.registerCallback(CALLBACK_ID_SYNC_REQUEST, &contextC, F);

  // Removal needs id, context and callback to all match. The wrong id and the wrong callback both
  // miss. Removing the same pair a second time fails because it is already gone. Entries A and C
  // keep their order.
  EXPECT_EQ(CALLBACK_RESULT_INVALID, dispatcher.unregisterCallback(CALLBACK_ID_SEND_EVENT, &contextB, F));
  EXPECT_EQ(CALLBACK_RESULT_INVALID, dispatcher.unregisterCallback(CALLBACK_ID_SYNC_REQUEST, &contextB, G));
  EXPECT_EQ(CALLBACK_RESULT_OK, dispatcher.unregisterCallback(CALLBACK_ID_SYNC_REQUEST, &contextB, F));
  EXPECT_EQ(CALLBACK_RESULT_INVALID, dispatcher.unregisterCallback(CALLBACK_ID_SYNC_REQUEST, &contextB, F));

  using Pairs = std::vector<std::pair<const void*, const void*>>;
  EXPECT_EQ((Pairs{{&contextA, F}, {&contextC, F}}), pairs(CALLBACK_ID_SYNC_REQUEST));
}

TEST_F(OEMDispatcherTest, LookupCreatesAnEmptyListThatClearRemoves)
{
  // Looking up an id that was never used yields an empty list, and unregistering from it is
  // INVALID.
  EXPECT_TRUE(dispatcher.getCallbacks(CALLBACK_ID_NVM_COMMAND).empty());
  EXPECT_EQ(CALLBACK_RESULT_INVALID, dispatcher.unregisterCallback(CALLBACK_ID_NVM_COMMAND, &contextA, F));

  dispatcher.registerCallback(CALLBACK_ID_NVM_COMMAND, &contextA, F);
  dispatcher.unregisterCallback(CALLBACK_ID_NVM_COMMAND, &contextA, F);
  EXPECT_TRUE(dispatcher.getCallbacks(CALLBACK_ID_NVM_COMMAND).empty());

  dispatcher.registerCallback(CALLBACK_ID_NVM_COMMAND, &contextA, F);
  // clearCallbacks empties every id, including the log callback from SetUp, so LOG_MESSAGE is
  // empty afterwards too.
  dispatcher.clearCallbacks();
  EXPECT_TRUE(dispatcher.getCallbacks(CALLBACK_ID_NVM_COMMAND).empty());
  EXPECT_TRUE(dispatcher.getCallbacks(CALLBACK_ID_LOG_MESSAGE).empty());
}

// One row per refused call. name becomes the test name, unregister picks the method, and line is
// the expected error text without its "Error: " prefix and newline.
struct NullArgumentCase
{
  const char* name;
  bool unregister;
  const void* context;
  const void* callback;
  const char* line;
};

class OEMDispatcherNullArgumentTest : public OEMDispatcherTest, public ::testing::WithParamInterface<NullArgumentCase>
{
};

TEST_P(OEMDispatcherNullArgumentTest, IsRefusedWithOneErrorLineToTheHost)
{
  const auto& c = GetParam();
  const auto result = c.unregister ? dispatcher.unregisterCallback(CALLBACK_ID_SYNC_REQUEST, c.context, c.callback)
                                   : dispatcher.registerCallback(CALLBACK_ID_SYNC_REQUEST, c.context, c.callback);

  EXPECT_EQ(CALLBACK_RESULT_INVALID, result);
  EXPECT_TRUE(dispatcher.getCallbacks(CALLBACK_ID_SYNC_REQUEST).empty());
  ASSERT_TRUE(hostLog.waitForLines(1));
  // Only the first host line is checked. It must be the error, at error level.
  EXPECT_EQ((HostLogLine{std::string("Error: ") + c.line + "\n", ZUNO_LOGLEVEL_ERROR, 0}), hostLog.lines().at(0));
}

// RegisterBothNull expects the context message, so the context is checked before the callback.
INSTANTIATE_TEST_SUITE_P(
  Cases, OEMDispatcherNullArgumentTest,
  ::testing::Values(
    NullArgumentCase{"RegisterNullContext", false, nullptr, F,
                     "Context can not be nullptr. Provide a valid context when registering callbacks."},
    NullArgumentCase{"RegisterBothNull", false, nullptr, nullptr,
                     "Context can not be nullptr. Provide a valid context when registering callbacks."},
    NullArgumentCase{"RegisterNullCallback", false, &contextA, nullptr,
                     "Callback can not be nullptr. Provide a valid callback when registering callbacks."},
    NullArgumentCase{"UnregisterNullContext", true, nullptr, F,
                     "Context can not be nullptr. Provide a valid context when unregistering callbacks."},
    NullArgumentCase{"UnregisterNullCallback", true, &contextA, nullptr,
                     "Callback can not be nullptr. Provide a valid callback when unregistering callbacks."}),
  [](const ::testing::TestParamInfo<NullArgumentCase>& tested) { return tested.param.name; });

TEST_F(OEMDispatcherTest, VisitorReportsOnlyAsyncRequestEntries)
{
  // The sync entry must log nothing, and the async entry logs one error. Sending "marker"
  // afterwards means waiting for two lines covers everything the visits wrote, so any extra line
  // from the sync entry would break the comparison.
  dispatcher.visitCall(UntypedCallbackEntry(CALLBACK_ID_SYNC_REQUEST, &contextA, nullptr, F));
  dispatcher.visitCall(UntypedCallbackEntry(CALLBACK_ID_ASYNC_REQUEST, &contextA, nullptr, F));
  dispatcher.callLogMessage(ZUNO_LOGLEVEL_INFO, "marker");

  ASSERT_TRUE(hostLog.waitForLines(2));
  EXPECT_EQ((std::vector<std::string>{"Error: OEMDispatcher: no callback with async request expected but used", "marker"}),
            hostLog.texts());
}

// The dispatcher is created on the heap so the test chooses the moment of destruction.
TEST(OEMDispatcherLifetimeTest, DestructionRaisesDispatcherDestroyedOnceWithItself)
{
  struct Listener
  {
    // The listener runs while the event fires. It records the pointer and checks that the
    // registered entry is still in the table, so the event is raised before the table is emptied.
    void onDestroyed(OEMDispatcher*& dispatcher)
    {
      seen.push_back(dispatcher);
      tableStillThere = dispatcher->copyCallbacks(CALLBACK_ID_SYNC_REQUEST).size() == 1;
    }
    std::vector<OEMDispatcher*> seen;
    bool tableStillThere = false;
  } listener;

  auto* dispatcher = new OEMDispatcher();
  dispatcher->registerCallback(CALLBACK_ID_SYNC_REQUEST, &contextA, F);
  dispatcher->dispatcherDestroyedEvent += Poco::delegate(&listener, &Listener::onDestroyed);
  delete dispatcher;

  // The deleted pointer is compared only as a value, and it must appear exactly once.
  EXPECT_EQ((std::vector<OEMDispatcher*>{dispatcher}), listener.seen);
  EXPECT_TRUE(listener.tableStillThere);
}

}  // namespace
}  // namespace OEMInterface
