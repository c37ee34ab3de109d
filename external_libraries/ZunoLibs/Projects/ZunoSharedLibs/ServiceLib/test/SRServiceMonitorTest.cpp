// The registry monitor against the fake registry on [::1]:80 (in the test program's own network
// namespace), with short pauses: its status events, its retry limit and its entry probes.

#include "SRServiceMonitor.h"

#include <memory>
#include <utility>

#include <Poco/Delegate.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Logging/testing/LogRecorder.h"
#include "MicroServiceInfo.h"
#include "ServiceLib/testing/FakeServiceRegistry.h"
#include "ServiceRegistry.h"
#include "Util/testing/Recorder.h"

namespace Zuno {
namespace Service {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::FakeServiceRegistry;
using testing::RegistryAnswer;
using Status = SRServiceMonitor::SRStatus;
// A status event with the number of requests the registry had received when it came.
using StatusEvent = std::pair<Status, std::size_t>;

// Entry id that tests monitor and expect in probe paths as "/" followed by the id.
const std::string ID = "9c4ab5e0-0d6c-4a4f-9a57-2f2e3b4c5d6e";

class SRServiceMonitorTest : public ::testing::Test
{
protected:
  // The destructor body runs before any member is destroyed, so both handlers are detached while
  // the recorders they write to still exist; monitor is declared last and is therefore destroyed
  // first.
  ~SRServiceMonitorTest() override
  {
    // monitor is null when a test never called startMonitor.
    if (monitor)
    {
      monitor->serviceRegistryStatusChanged -= Poco::delegate(this, &SRServiceMonitorTest::onStatus);
      monitor->serviceEntryGone -= Poco::delegate(this, &SRServiceMonitorTest::onGone);
    }
  }

  void startMonitor()
  {
    // A 20 ms check interval and a 1 ms retry pause keep the many probe rounds these tests wait
    // for short.
    SRServiceMonitor::Timing timing;
    timing.checkIntervalMs = 20;
    timing.retryPauseMs = 1;
    monitor = std::make_unique<SRServiceMonitor>(timing);
    monitor->serviceRegistryStatusChanged += Poco::delegate(this, &SRServiceMonitorTest::onStatus);
    monitor->serviceEntryGone += Poco::delegate(this, &SRServiceMonitorTest::onGone);
  }

  // Stores each status with the number of requests the registry had received by then, for example
  // SR_FAILED with 51 when it came after 51 probes.
  void onStatus(const void*, Status& status) { statuses.add({status, registry.journal().size()}); }

  // whenGone runs inside the event, so a test can call back into the monitor from the
  // notification.
  void onGone(const void*, std::string& id)
  {
    gone.add(id);
    if (whenGone)
    {
      whenGone(id);
    }
  }

  /// Waits until the registry received count more requests.
  bool waitForMoreRequests(std::size_t count) { return registry.waitForRequests(registry.journal().size() + count); }

  // Counts only HEAD requests to target, that is, the probes of one entry, among everything the
  // registry has received.
  std::size_t probesOf(const std::string& target) const
  {
    std::size_t count = 0;
    for (const auto& request : registry.journal())
    {
      count += request.method == "HEAD" && request.target == target ? 1 : 0;
    }
    return count;
  }

  Zuno::testing::LogRecorder log;
  FakeServiceRegistry registry;
  Zuno::testing::Recorder<StatusEvent> statuses;
  Zuno::testing::Recorder<std::string> gone;
  std::function<void(const std::string&)> whenGone;
  std::unique_ptr<SRServiceMonitor> monitor;
};

TEST_F(SRServiceMonitorTest, TheRegistryBecomingAvailableIsReportedOnce)
{
  registry.setFailure("HEAD", "/", 503);
  registry.start();
  startMonitor();
  // Waits until the first probe has been refused before clearing the failure, so the availability
  // follows a failure.
  ASSERT_TRUE(registry.waitForRequests(1));
  registry.clearFailures();
  ASSERT_TRUE(statuses.waitForCount(1));
  // Five more probes after the status show that SR_AVAILABLE is not reported again while nothing
  // changes.
  ASSERT_TRUE(waitForMoreRequests(5));
  ASSERT_EQ(1u, statuses.items().size());
  EXPECT_EQ(SRServiceMonitor::SR_AVAILABLE, statuses.items()[0].first);
  for (const auto& probe : registry.journal())
  {
    EXPECT_EQ("HEAD / HTTP/1.0", probe.method + " " + probe.target + " " + probe.version);
  }
}

TEST_F(SRServiceMonitorTest, TheRegistryFailsAfterTheRetryLimitAndAgainAfterEachFurtherLimit)
{
  registry.setFailure("HEAD", "/", 503);
  registry.start();
  startMonitor();
  ASSERT_TRUE(statuses.waitForCount(2));
  // Each SR_FAILED comes after 51 more refused probes: the first at 51, the second at 102.
  EXPECT_THAT(statuses.items(), ElementsAre(StatusEvent{SRServiceMonitor::SR_FAILED, 51},
                                            StatusEvent{SRServiceMonitor::SR_FAILED, 102}));
  EXPECT_TRUE(log.contains("Trace: SRServiceMonitor::checkSRFailed ServiceRegistry N_ReadSR_Retry reached."));
}

TEST_F(SRServiceMonitorTest, ASuccessfulProbeStartsTheFailureCountAfresh)
{
  std::vector<RegistryAnswer> answers(10, RegistryAnswer{503, {}, ""});
  // Ten refused probes, then one default answer; queued answers are served before the standing
  // failure on HEAD /, which covers every probe after them.
  answers.push_back(RegistryAnswer{});
  registry.queueAnswers("HEAD", answers);
  registry.setFailure("HEAD", "/", 503);
  registry.start();
  startMonitor();
  ASSERT_TRUE(statuses.waitForCount(2));
  // Available at probe 11: the 10 earlier refusals stay below 51 and raise no SR_FAILED, and the
  // count then starts at zero, so failure comes 51 probes later, at 62.
  EXPECT_THAT(statuses.items(), ElementsAre(StatusEvent{SRServiceMonitor::SR_AVAILABLE, 11},
                                            StatusEvent{SRServiceMonitor::SR_FAILED, 11 + 51}));
}

TEST_F(SRServiceMonitorTest, ARegistryThatRefusesConnectionsFailsAndIsAvailableOnceItListens)
{
  // The registry is not started yet, so connections are refused and the first status is SR_FAILED.
  startMonitor();
  ASSERT_TRUE(statuses.waitForCount(1));
  EXPECT_EQ(SRServiceMonitor::SR_FAILED, statuses.items()[0].first);
  registry.start();
  ASSERT_TRUE(statuses.waitForCount(2));
  EXPECT_EQ(SRServiceMonitor::SR_AVAILABLE, statuses.items()[1].first);
}

// status is what the registry answers to the entry's HEAD; gone is whether the monitor must report
// the entry as gone.
struct EntryCase
{
  int status;
  bool gone;
};

class EntryProbeTest : public SRServiceMonitorTest, public ::testing::WithParamInterface<EntryCase>
{
};

TEST_P(EntryProbeTest, OnlyAnEntryAnswered404Or410IsGoneAndLeavesTheMonitoring)
{
  registry.setFailure("HEAD", "/" + ID, GetParam().status);
  registry.start();
  startMonitor();
  monitor->addUUID(ID);
  // The first request probes the registry root; the loop then waits until the entry itself has
  // been probed.
  ASSERT_TRUE(registry.waitForRequests(1));
  while (probesOf("/" + ID) < 1)
  {
    ASSERT_TRUE(waitForMoreRequests(1));
  }
  ASSERT_TRUE(waitForMoreRequests(6)) << "a few checks more";
  if (GetParam().gone)
  {
    ASSERT_TRUE(gone.waitForCount(1));
    EXPECT_THAT(gone.items(), ElementsAre(ID));
    EXPECT_EQ(1u, probesOf("/" + ID)) << "not probed again";
    EXPECT_TRUE(log.contains("Info: SRServiceMonitor::checkServiceEntries Service with id " + ID +
                             " not found in service registry."));
  }
  else
  {
    EXPECT_THAT(gone.items(), IsEmpty());
    EXPECT_LE(2u, probesOf("/" + ID)) << "probed at every check";
  }
}

// Only 404 and 410 mean gone; success, redirects and server errors keep the entry monitored.
INSTANTIATE_TEST_SUITE_P(Statuses, EntryProbeTest,
                         ::testing::Values(EntryCase{404, true}, EntryCase{410, true}, EntryCase{200, false},
                                           EntryCase{302, false}, EntryCase{307, false}, EntryCase{503, false},
                                           EntryCase{500, false}));

TEST_F(SRServiceMonitorTest, EntriesAreProbedOnlyWhileTheRegistryIsAvailable)
{
  registry.setFailure("HEAD", "/", 503);
  registry.start();
  startMonitor();
  monitor->addUUID(ID);
  // The first status here is SR_FAILED, after 51 refused root probes, and no entry probe was made
  // meanwhile.
  ASSERT_TRUE(statuses.waitForCount(1));
  EXPECT_EQ(0u, probesOf("/" + ID));
}

TEST_F(SRServiceMonitorTest, AnIdMonitoredTwiceIsProbedAndReportedTwice)
{
  registry.start();
  startMonitor();
  // The registry holds no entry for ID, so each of the two added copies is probed once and
  // reported gone once.
  monitor->addUUID(ID);
  monitor->addUUID(ID);
  ASSERT_TRUE(gone.waitForCount(2));
  EXPECT_EQ(2u, probesOf("/" + ID));
  EXPECT_THAT(gone.items(), ElementsAre(ID, ID));
}

TEST_F(SRServiceMonitorTest, AListenerRegistersAgainAndMonitorsTheNewIdFromTheNotification)
{
  registry.start();
  MicroServiceInfo veldran(Poco::UUID(ID), Poco::URI(), "Veldran", 29700, "d");
  ASSERT_TRUE(ServiceRegistryAbstraction::registerService(veldran));
  const std::string first = veldran.getIdString();
  startMonitor();
  // Each gone notification registers the service again, which gives it a new registry id, and
  // monitors that id.
  whenGone = [&](const std::string&) {
    if (ServiceRegistryAbstraction::registerService(veldran))
    {
      monitor->addUUID(veldran.getIdString());
    }
  };
  monitor->addUUID(first);
  // Waits for the registration and two more requests before the entry is dropped.
  ASSERT_TRUE(registry.waitForRequests(3));
  ASSERT_TRUE(registry.dropEntry(first));
  ASSERT_TRUE(gone.waitForCount(1));
  ASSERT_TRUE(waitForMoreRequests(6));
  // Only the re-registration remains, under an id other than the first, and it has been probed.
  const auto entries = registry.entries();
  ASSERT_EQ(1u, entries.size());
  const std::string second = entries.begin()->first;
  EXPECT_NE(first, second);
  EXPECT_LE(1u, probesOf("/" + second));
  EXPECT_THAT(gone.items(), ElementsAre(first));

  monitor->removeUUID(second);
  EXPECT_TRUE(log.contains("Trace: SRServiceMonitor::removeUUID Service id " + second + " removed from SRMonitor."));
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
