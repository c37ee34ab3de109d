/*
 * Tests of GenericServiceBootstrap's start and stop through a scripted subclass whose steps answer
 * with results the test sets and record each step, together with the service's started and
 * stopping events, into a shared trace. Each test then checks that trace, what the
 * ApplicationServices locator holds and which Poco error handler is installed. The fixture resets
 * the handler and the locator after each test, so a test sees nothing an earlier one left behind.
 */
#include "GenericServiceBootstrap.h"

#include <string>
#include <vector>

#include <Poco/Delegate.h>
#include <Poco/ErrorHandler.h>
#include <gtest/gtest.h>

#include "ApplicationServices/ApplicationServices.h"
#include "ClientConnectionManager.h"
#include "Logging/testing/LogRecorder.h"
#include "ServiceLib/testing/FakeSubscriptionTrigger.h"
#include "ServiceNotifications.h"
#include "SubscriptionHandling/SubscriptionTrigger.h"
#include "Util/SimpleErrorHandler.h"
#include "Websocket/WebsocketConnectionManager.h"

namespace Zuno {
namespace Service {
namespace {

using Trace = std::vector<std::string>;

using testing::FakeSubscriptionTrigger;

// Start and stop steps that answer as told and write what happened into a trace, together with
// the service's events.
class ScriptedBootstrap : public GenericServiceBootstrap
{
public:
  // The events are subscribed to at construction, so the trace also shows events fired during
  // startup.
  explicit ScriptedBootstrap(Trace& trace) : m_trace(trace)
  {
    notifications()->serviceStarted += Poco::delegate(this, &ScriptedBootstrap::onStarted);
    notifications()->serviceStopping += Poco::delegate(this, &ScriptedBootstrap::onStopping);
  }
  ~ScriptedBootstrap() override
  {
    // shutdown runs before the delegates are removed, so a stop triggered by destruction still
    // writes "stopping" into the trace; the destruction test relies on this.
    shutdown();
    notifications()->serviceStarted -= Poco::delegate(this, &ScriptedBootstrap::onStarted);
    notifications()->serviceStopping -= Poco::delegate(this, &ScriptedBootstrap::onStopping);
  }

  // Knobs a test sets before calling startup or shutdown: the results the two steps return and
  // whether a trigger is made.
  bool startResult = true;
  bool stopResult = true;
  bool hasTrigger = true;
  // Counts calls, so a test can tell whether a manager already in the locator was used instead of
  // a new one being made.
  int managersCreated = 0;

protected:
  bool startupImpl() override
  {
    m_trace.push_back("startupImpl");
    return startResult;
  }
  bool shutdownImpl() override
  {
    m_trace.push_back("shutdownImpl");
    return stopResult;
  }
  Poco::SharedPtr<SubscriptionTrigger> createSubscriptionInterface() override
  {
    // Returning null leads startup to throw AssertionViolationException before any step runs.
    return hasTrigger ? new FakeSubscriptionTrigger() : nullptr;
  }
  Poco::SharedPtr<Net::ClientConnectionManager> createClientConnectionManager() override
  {
    ++managersCreated;
    // The base implementation still makes the manager, so a start publishes a real one.
    return GenericServiceBootstrap::createClientConnectionManager();
  }

private:
  // The sender check makes events fired by another bootstrap's notifications show up in the trace
  // as different entries.
  void onStarted(const void* sender) { m_trace.push_back(sender == this ? "started" : "started by another"); }
  void onStopping(const void* sender) { m_trace.push_back(sender == this ? "stopping" : "stopping by another"); }

  Trace& m_trace;
};

class GenericServiceBootstrapTest : public ::testing::Test
{
protected:
  void TearDown() override
  {
    // Puts back the default Poco handler and empties the locator, since the bootstrap publishes
    // entries there and may leave a handler installed.
    Poco::ErrorHandler::set(Util::SimpleErrorHandler::pocoDefaultHandler());
    ApplicationServices::clear();
  }

  static bool managerPublished() { return !ApplicationServices::getService<Net::ClientConnectionManager>().isNull(); }
  /// The WebSocket side: the trigger and the WebSocket connection manager in the locator.
  static bool websocketsServed()
  {
    return ApplicationServices::getService<SubscriptionTrigger>() &&
           ApplicationServices::getService<Net::WebsocketConnectionManager>();
  }
  static bool defaultHandlerInstalled()
  {
    return Poco::ErrorHandler::get() == Util::SimpleErrorHandler::pocoDefaultHandler();
  }

  Zuno::testing::LogRecorder log;
  Trace trace;
};

TEST_F(GenericServiceBootstrapTest, AStartPublishesAManagerAndTheHandlerAndAStopFiresStoppingBeforeTheStopSteps)
{
  ScriptedBootstrap bootstrap(trace);
  // The notifications object is published in the locator as soon as the bootstrap is constructed,
  // before any start.
  EXPECT_EQ(bootstrap.notifications(), ApplicationServices::getService<ServiceNotifications>());

  ASSERT_TRUE(bootstrap.startup());
  EXPECT_TRUE(bootstrap.isStarted());
  EXPECT_TRUE(managerPublished());
  EXPECT_TRUE(websocketsServed());
  EXPECT_NE(nullptr, dynamic_cast<Util::SimpleErrorHandler*>(Poco::ErrorHandler::get()));

  ASSERT_TRUE(bootstrap.shutdown());
  EXPECT_FALSE(bootstrap.isStarted());
  EXPECT_FALSE(managerPublished());
  EXPECT_FALSE(ApplicationServices::getService<SubscriptionTrigger>());
  EXPECT_FALSE(ApplicationServices::getService<Net::WebsocketConnectionManager>());
  // "started" follows startupImpl, and "stopping" comes before shutdownImpl.
  EXPECT_EQ((Trace{"startupImpl", "started", "stopping", "shutdownImpl"}), trace);
}

TEST_F(GenericServiceBootstrapTest, AManagerPublishedBeforeIsUsedUnchanged)
{
  Poco::SharedPtr<Net::ClientConnectionManager> earlier(new Net::ClientConnectionManager());
  // Published before the bootstrap exists; startup must then neither call the factory nor replace
  // the entry.
  ApplicationServices::getLocator()->insert(&typeid(Net::ClientConnectionManager), Poco::Any(earlier));
  ScriptedBootstrap bootstrap(trace);

  ASSERT_TRUE(bootstrap.startup());
  EXPECT_EQ(0, bootstrap.managersCreated);
  EXPECT_EQ(earlier, ApplicationServices::getService<Net::ClientConnectionManager>());
}

TEST_F(GenericServiceBootstrapTest, AShutdownWithoutASuccessfulStartDoesNothing)
{
  ScriptedBootstrap bootstrap(trace);
  EXPECT_TRUE(bootstrap.shutdown());
  bootstrap.startResult = false;
  EXPECT_FALSE(bootstrap.startup());
  trace.clear();

  // The failed start was already rolled back, so this shutdown must run no step and fire no event.
  EXPECT_TRUE(bootstrap.shutdown());
  EXPECT_TRUE(trace.empty());
}

TEST_F(GenericServiceBootstrapTest, AFailedStartIsRolledBackOnceAndPutsBackTheHandlerInstalledBefore)
{
  Util::SimpleErrorHandler applications;
  // Runs the check twice, once with Poco's default handler installed and once with another
  // handler, since each must be back in place after the failure.
  for (Poco::ErrorHandler* before :
       {Util::SimpleErrorHandler::pocoDefaultHandler(), static_cast<Poco::ErrorHandler*>(&applications)})
  {
    Poco::ErrorHandler::set(before);
    trace.clear();
    log.clear();
    ScriptedBootstrap bootstrap(trace);
    bootstrap.startResult = false;

    EXPECT_FALSE(bootstrap.startup());
    EXPECT_FALSE(bootstrap.isStarted());
    // The rollback calls shutdownImpl once and fires neither event.
    EXPECT_EQ((Trace{"startupImpl", "shutdownImpl"}), trace);
    EXPECT_EQ(before, Poco::ErrorHandler::get());
    // The manager stays published after the failed start.
    EXPECT_TRUE(managerPublished());
    EXPECT_TRUE(log.contains("Error: Service startup failed"));

    // A start after a failed one must still succeed.
    bootstrap.startResult = true;
    EXPECT_TRUE(bootstrap.startup());
    EXPECT_TRUE(bootstrap.shutdown());
  }
}

TEST_F(GenericServiceBootstrapTest, AHandlerInstalledByAnotherStaysAfterASuccessfulStart)
{
  Util::SimpleErrorHandler applications;
  Poco::ErrorHandler::set(&applications);
  {
    ScriptedBootstrap bootstrap(trace);
    ASSERT_TRUE(bootstrap.startup());
    // A handler installed by someone else before startup is left in place, both while the service
    // runs and after it is destroyed.
    EXPECT_EQ(&applications, Poco::ErrorHandler::get());
  }
  EXPECT_EQ(&applications, Poco::ErrorHandler::get());
}

TEST_F(GenericServiceBootstrapTest, AFailedStopLeavesTheServiceStartedAndTheNextStopRunsEveryStepAgain)
{
  ScriptedBootstrap bootstrap(trace);
  ASSERT_TRUE(bootstrap.startup());
  bootstrap.stopResult = false;

  EXPECT_FALSE(bootstrap.shutdown());
  EXPECT_TRUE(bootstrap.isStarted());
  EXPECT_TRUE(managerPublished());
  EXPECT_TRUE(log.contains("Error: Service shutdown failed"));

  bootstrap.stopResult = true;
  EXPECT_TRUE(bootstrap.shutdown());
  // The second stop runs the whole sequence again: "stopping" fires again, then shutdownImpl.
  EXPECT_EQ((Trace{"startupImpl", "started", "stopping", "shutdownImpl", "stopping", "shutdownImpl"}), trace);
}

TEST_F(GenericServiceBootstrapTest, DestroyingAStartedServiceStopsItTakesBackItsHandlerAndWithdrawsTheNotifications)
{
  {
    ScriptedBootstrap bootstrap(trace);
    ASSERT_TRUE(bootstrap.startup());
    // A started service installs its own handler when the default one was in place; destruction
    // restores the default.
    ASSERT_FALSE(defaultHandlerInstalled());
  }
  EXPECT_EQ((Trace{"startupImpl", "started", "stopping", "shutdownImpl"}), trace);
  EXPECT_TRUE(defaultHandlerInstalled());
  EXPECT_TRUE(ApplicationServices::getService<ServiceNotifications>().isNull());
  EXPECT_FALSE(managerPublished());
}

TEST_F(GenericServiceBootstrapTest, AStartWithoutASubscriptionTriggerThrowsAndStartsNothing)
{
  ScriptedBootstrap bootstrap(trace);
  bootstrap.hasTrigger = false;
  EXPECT_THROW(bootstrap.startup(), Poco::AssertionViolationException);
  EXPECT_FALSE(bootstrap.isStarted());
  EXPECT_FALSE(websocketsServed());
  // The throw happens before startupImpl, so the trace stays empty and nothing WebSocket-related
  // is published.
  EXPECT_TRUE(trace.empty());
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
