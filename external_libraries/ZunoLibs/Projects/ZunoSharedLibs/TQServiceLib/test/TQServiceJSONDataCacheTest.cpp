/*
 * Tests the TQ service's JSON data cache. Its IPC calls hand each create, update, delete or id
 * lookup to the data thread, wait for the result, and tell the trigger about every write. A
 * RecordingTrigger registered in place of the application's trigger turns every change it is told
 * into a text line, which can carry a snapshot of what the data thread holds at that moment, so
 * tests compare exact sequences of changes. WorkMessage runs any piece of work on the data thread.
 * Paired with a gate, it holds that thread while other messages queue behind it, which is how the
 * tests check priorities, critical queue levels, stopping and wait limits.
 */
#include "TQServiceJSONDataCache.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/UUIDGenerator.h>
#include <gtest/gtest.h>

#include "ApplicationServices/ApplicationServices.h"
#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/XObject.h"
#include "Logging/testing/LogRecorder.h"
#include "Message/DataWaitMessageBase.h"
#include "OEMInterface/testing/HostLog.h"
#include "SubscrTriggerTQService.h"
#include "TQServiceLib/testing/TestService.h"

namespace Zuno {
namespace TQService {
namespace {

using testing::TestService;

const std::string SVC = TestService::SERVICE;
const std::string THINGS = TestService::THINGS;
const std::string OTHERS = TestService::OTHERS;

// extract throws if the text is not a JSON object.
Poco::JSON::Object::Ptr json(const std::string& text)
{
  return Poco::JSON::Parser().parse(text).extract<Poco::JSON::Object::Ptr>();
}

std::string newUuid()
{
  // A random UUID per call, so elements created by one test never collide.
  return Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
}

// The application's trigger, recording every change told to it as one line (the elements told
// together as one, joined by " + ").
class RecordingTrigger : public SubscrTriggerTQService
{
public:
  // Built on the test service's message sync and the registered cache, like the trigger it
  // replaces.
  RecordingTrigger(Util::MessageSync& sync, const Poco::SharedPtr<TQServiceJSONDataCache>& cache)
    : SubscrTriggerTQService(sync, cache)
  {}

  // Records the change and returns true, so the cache always sees the telling as successful.
  bool changedResourceCollection(Command::HttpRequest::RequestType type, const std::string& service,
                                 const std::string& resource, const Poco::JSON::Object* data,
                                 Service::ChangeOrigin origin) const override
  {
    countOrigin(origin);
    return record("collection " + std::to_string(type) + " " + service + "/" + resource + " " + text(data));
  }
  bool changedElement(Command::HttpRequest::RequestType type, const std::string& service, const std::string& resource,
                      const std::string& uuid, const Poco::JSON::Object* data,
                      Service::ChangeOrigin origin) const override
  {
    countOrigin(origin);
    return record(elementText(type, service, resource, uuid, data));
  }
  // Elements told in one call become one line, e.g. "element ... + element ...", so a test can
  // tell one batched telling from several single ones.
  bool changedElements(Command::HttpRequest::RequestType type, const std::string& service, const std::string& resource,
                       const std::vector<ElementChange>& elements, Service::ChangeOrigin origin) const override
  {
    countOrigin(origin);
    std::string line;
    for (const ElementChange& element : elements)
    {
      line += (line.empty() ? "" : " + ") + elementText(type, service, resource, element.first, element.second);
    }
    return record(line);
  }

  std::vector<std::string> lines() const
  {
    // Returns a copy made under the lock, because the data thread may append while a test reads.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  /// How many changes were told as written by a client (the object API writes for the
  /// application).
  int clientChanges() const { return m_clientChanges; }
  /// A line of the test's own among the changes (what else ran on the data thread, and when).
  void note(const std::string& line) const { record(line); }
  /// What each change line is followed by (after " | "): what the data thread holds as it is told.
  void describeEach(std::function<std::string()> describe)
  {
    // Guarded because record reads the function from the data thread.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_describe = std::move(describe);
  }

private:
  static std::string elementText(Command::HttpRequest::RequestType type, const std::string& service,
                                 const std::string& resource, const std::string& uuid, const Poco::JSON::Object* data)
  {
    return "element " + std::to_string(type) + " " + service + "/" + resource + "/" + uuid + " " + text(data);
  }
  // A null data object is shown as "null".
  static std::string text(const Poco::JSON::Object* data)
  {
    if (data == nullptr)
    {
      return "null";
    }
    std::ostringstream out;
    // Indent 0 gives compact text. The expected lines in the tests show the keys in alphabetical
    // order, whatever their order in the request body.
    Poco::JSON::Stringifier::stringify(*data, out, 0);
    return out.str();
  }
  void countOrigin(Service::ChangeOrigin origin) const
  {
    // Counted as an atomic because the data thread increments it while the test thread reads it.
    m_clientChanges += origin == Service::ChangeOrigin::CLIENT ? 1 : 0;
  }
  bool record(const std::string& line) const
  {
    // The function is copied under the lock and called outside it. A describe function that reads
    // the cache or records a line itself then never blocks on this non-recursive mutex.
    std::function<std::string()> describe;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      describe = m_describe;
    }
    const std::string described = describe ? line + " | " + describe() : line;
    std::lock_guard<std::mutex> lock(m_mutex);
    // The lock is taken again only for the append, after describe has finished.
    m_lines.push_back(described);
    return true;
  }

  mutable std::mutex m_mutex;
  mutable std::vector<std::string> m_lines;
  std::function<std::string()> m_describe;
  // Incremented only for changes whose origin is CLIENT.
  mutable std::atomic<int> m_clientChanges{0};
};

// A data message that runs a piece of work on the data thread and lets the sender wait for it.
class WorkMessage : public Util::DataWaitMessageBase
{
public:
  // done may be null, in which case nobody waits for the work.
  WorkMessage(std::function<void()> work, Poco::SharedPtr<Poco::SynchronizedObject> done)
    : Util::DataWaitMessageBase(std::move(done)), m_work(std::move(work))
  {}
  // Runs on the data thread when the message is processed.
  void processData() override { m_work(); }

private:
  std::function<void()> m_work;
};

class TQServiceJSONDataCacheTest : public ::testing::Test
{
protected:
  TQServiceJSONDataCacheTest()
  {
    Poco::SharedPtr<TQServiceJSONDataCache> cache = ApplicationServices::getService<TQServiceJSONDataCache>();
    // The locator's shared pointer owns the trigger; the raw pointer stays valid until
    // ApplicationServices::clear runs in the destructor, or until a test erases the entry.
    trigger = new RecordingTrigger(service.messageSync(), cache);
    ApplicationServices::getLocator()->insert(&typeid(SubscrTriggerTQService),
                                              Poco::Any(Poco::SharedPtr<SubscrTriggerTQService>(trigger)));
  }
  ~TQServiceJSONDataCacheTest() override { ApplicationServices::clear(); }

  /// Runs the work on the data thread and waits for it.
  void onDataThread(std::function<void()> work)
  {
    Poco::SharedPtr<Poco::SynchronizedObject> done(new Poco::SynchronizedObject());
    // An ASSERT failing here returns from onDataThread only; the test reports the failure and goes
    // on.
    ASSERT_TRUE(
      service.messageSync().enqueueDataMessage(new WorkMessage(std::move(work), done), Util::MESSAGE_PRIO_DATA));
    // Waits up to 20 s for the data thread to run the work.
    ASSERT_TRUE(done->tryWait(20000));
  }

  /// The stored value as JSON text, "<none>" without the element; read on the data thread.
  std::string stored(const std::string& uuid, const std::string& name)
  {
    std::string result;
    // Reads happen on the data thread, in order with the writes queued before them.
    onDataThread([&] { result = storedHere(uuid, name); });
    return result;
  }
  /// The same, called on the data thread.
  std::string storedHere(const std::string& uuid, const std::string& name)
  {
    const auto object = cache().selectXObject(uuid, 0);
    if (object.isNull())
    {
      return "<none>";
    }
    const auto value = object->getValue(name);
    return value.isNull() || value->getValue().isEmpty() ? "" : value->getValue().toString();
  }

  bool exists(const std::string& resource, const std::string& uuid)
  {
    // The element type name is chosen by resource: "thing" for the things, "other" for anything
    // else. A lookup that finds nothing gives -1.
    return cache().getDBIdByUuid(SVC, resource, resource == THINGS ? "thing" : "other", uuid) >= 0;
  }

  TQServiceJSONDataCache& cache() { return service.cache(); }

  /// An update body that sets the element's "speed".
  static Poco::JSON::Object::Ptr speed(const std::string& uuid, int value)
  {
    return json(R"({"id":")" + uuid + R"(","speed":)" + std::to_string(value) + "}");
  }

  /// The trigger's lines from the first'th on.
  std::vector<std::string> linesSince(std::size_t first) const
  {
    const std::vector<std::string> lines = trigger->lines();
    // first must not exceed the number of lines recorded.
    return std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end());
  }

  /// The warning and error lines.
  std::vector<std::string> complaints() const
  {
    std::vector<std::string> result;
    for (const auto& line : log.lines())
    {
      // rfind from position 0 is a prefix test.
      if (line.rfind("Warning: ", 0) == 0 || line.rfind("Error: ", 0) == 0)
      {
        result.push_back(line);
      }
    }
    return result;
  }

  Zuno::testing::LogRecorder log;
  TestService service{29700};
  RecordingTrigger* trigger = nullptr;
};

TEST_F(TQServiceJSONDataCacheTest, ACreateStoresTheValuesUnderTheGivenOrAFreshUuidAndTellsTheCollection)
{
  const std::string uuid = newUuid();
  // The element is stored under the UUID given in the body.
  ASSERT_TRUE(cache().createXObjectByIPC(SVC, THINGS, json(R"({"id":")" + uuid + R"(","speed":5,"label":"a"})")));
  // Without an id the cache picks a fresh UUID.
  ASSERT_TRUE(cache().createXObjectByIPC(SVC, THINGS, json(R"({"speed":7})")));

  EXPECT_TRUE(exists(THINGS, uuid));
  EXPECT_EQ("5", stored(uuid, "speed"));
  EXPECT_EQ("a", stored(uuid, "label"));
  // Each creation is told once, as a collection change whose data is the body as given; the second
  // line has no id, although the stored element has one.
  EXPECT_EQ((std::vector<std::string>{"collection 3 svc/things {\"id\":\"" + uuid + "\",\"label\":\"a\",\"speed\":5}",
                                      "collection 3 svc/things {\"speed\":7}"}),
            trigger->lines());
}

TEST_F(TQServiceJSONDataCacheTest, ACreateThatChangesNoValueCountsAsCreatedAndIsTold)
{
  const std::string uuid = newUuid();
  // A body holding only the id changes no value, yet the creation is still told.
  EXPECT_TRUE(cache().createXObjectByIPC(SVC, THINGS, json(R"({"id":")" + uuid + R"("})")));
  EXPECT_TRUE(exists(THINGS, uuid));
  EXPECT_EQ(1u, trigger->lines().size());
}

TEST_F(TQServiceJSONDataCacheTest, AFailedCreateLeavesNoElementAndTellsNobody)
{
  const std::string taken = newUuid();
  ASSERT_TRUE(cache().createXObjectByIPC(SVC, THINGS, json(R"({"id":")" + taken + R"("})")));
  // Cleared so each case's expected log line can come only from that case.
  log.clear();
  const std::string rejected = newUuid();
  const struct
  {
    const char* name;
    std::string resource;
    std::string body;
    std::string logged;
  } cases[] = {
    {"id in use", THINGS, R"({"id":")" + taken + R"("})",
     "Error: createXObject failed to insert element for svc/things"},
    {"unknown resource", "nothing", R"({"speed":1})", "Error: Failed to insert XObject for resource svc/nothing"},
    {"value refused", THINGS, R"({"id":")" + rejected + R"(","speed":1,"bogus":2})",
     "Error: updateXObject failed to update element for svc/things"},
  };
  for (const auto& c : cases)
  {
    EXPECT_FALSE(cache().createXObjectByIPC(SVC, c.resource, json(c.body))) << c.name;
    EXPECT_TRUE(log.contains(c.logged)) << c.name;
  }
  // In the "value refused" case the element was inserted before its values failed; the check shows
  // that the insertion was undone.
  EXPECT_FALSE(exists(THINGS, rejected)) << "the creation that failed after its insertion is taken back";
  // Only the successful creation before the cases was told.
  EXPECT_EQ(1u, trigger->lines().size());
}

TEST_F(TQServiceJSONDataCacheTest, AnUpdateIsToldOnlyWhenAValueChanged)
{
  const std::string uuid = newUuid();
  const std::string other = newUuid();
  ASSERT_TRUE(cache().createXObjectByIPC(SVC, THINGS, json(R"({"id":")" + uuid + R"(","speed":1})")));
  ASSERT_TRUE(cache().createXObjectByIPC(SVC, OTHERS, json(R"({"id":")" + other + R"("})")));
  const std::size_t before = trigger->lines().size();
  log.clear();

  EXPECT_TRUE(cache().updateXObjectByIPC(SVC, THINGS, json(R"({"id":")" + uuid + R"(","speed":2})")));
  // The second identical update changes nothing and is not told.
  EXPECT_TRUE(cache().updateXObjectByIPC(SVC, THINGS, json(R"({"id":")" + uuid + R"(","speed":2})")));
  EXPECT_TRUE(complaints().empty());
  EXPECT_EQ("2", stored(uuid, "speed"));
  // The told data holds only the changed value, without the id.
  EXPECT_EQ("element 3 svc/things/" + uuid + " {\"speed\":2}", trigger->lines().back());
  EXPECT_EQ(before + 1, trigger->lines().size());

  // An update without an id cannot name its element and fails.
  EXPECT_FALSE(cache().updateXObjectByIPC(SVC, THINGS, json(R"({"speed":3})")));
  EXPECT_TRUE(log.contains("Error: Failed to update (internal) XObject svc/things/"));
  // The UUID belongs to an element of the other resource, so the update under the things fails.
  EXPECT_FALSE(cache().updateXObjectByIPC(SVC, THINGS, json(R"({"id":")" + other + R"(","label":"x"})")));
  // Two error lines of this kind after the two failed updates above.
  EXPECT_EQ(2u, log.count("Error: ErrorOnUpdate or ServiceErrorOnUpdate: UpdateXObject failed to update element for "
                          "svc/things"));
  EXPECT_EQ(before + 1, trigger->lines().size());
}

TEST_F(TQServiceJSONDataCacheTest, UpdatesOfSeveralElementsAreAllWrittenBeforeAnyIsToldAndOneThatFailsFailsAlone)
{
  const std::vector<std::string> uuids{newUuid(), newUuid(), newUuid()};
  for (const auto& uuid : uuids)
  {
    ASSERT_TRUE(cache().createXObjectByIPC(SVC, THINGS, json(R"({"id":")" + uuid + R"(","speed":1})")));
  }
  const std::size_t before = trigger->lines().size();
  // At every telling, the line also records the third element's stored speed; "last 3" below shows
  // that every write was done before anything was told.
  trigger->describeEach([&] { return "last " + storedHere(uuids[2], "speed"); });

  // The batch mixes a change, a value already stored, an unknown UUID, a null id and a second
  // change. The call returns false, but both valid changes are stored and told together in one
  // line.
  EXPECT_FALSE(cache().updateXObjectsByIPC(
    SVC, THINGS,
    {speed(uuids[0], 2), speed(uuids[1], 1), speed(newUuid(), 9), json(R"({"id":null})"), speed(uuids[2], 3)}));
  // Reset so later changes are recorded without the snapshot.
  trigger->describeEach(nullptr);

  EXPECT_EQ(std::vector<std::string>{"element 3 svc/things/" + uuids[0] + " {\"speed\":2} + element 3 svc/things/" +
                                     uuids[2] + " {\"speed\":3} | last 3"},
            linesSince(before));
  EXPECT_EQ("2", stored(uuids[0], "speed"));
  // Setting the same speed of 1 again left the second element unchanged and untold.
  EXPECT_EQ("1", stored(uuids[1], "speed"));
  EXPECT_EQ("3", stored(uuids[2], "speed"));
  EXPECT_EQ(1u, log.count("Error: ErrorOnUpdate or ServiceErrorOnUpdate: UpdateXObject failed to update element for "
                          "svc/things"));
  // Waited for rather than checked at once.
  EXPECT_TRUE(log.waitFor("Error: UpdateXObject failed for svc/things: "));
  // Writes through the object API are told as the application's changes, not as a client's.
  EXPECT_EQ(0, trigger->clientChanges());
}

TEST_F(TQServiceJSONDataCacheTest, ADeleteIsToldWithAnObjectHoldingOnlyTheId)
{
  const std::string uuid = newUuid();
  ASSERT_TRUE(cache().createXObjectByIPC(SVC, THINGS, json(R"({"id":")" + uuid + R"(","speed":1})")));

  EXPECT_TRUE(cache().deleteXObjectByIPC(SVC, THINGS, uuid));
  EXPECT_FALSE(exists(THINGS, uuid));
  // A deletion is told with an object that holds only the deleted element's id.
  EXPECT_EQ("element 5 svc/things/" + uuid + " {\"id\":\"" + uuid + "\"}", trigger->lines().back());

  // Deleting an element that is already gone fails and is not told.
  EXPECT_FALSE(cache().deleteXObjectByIPC(SVC, THINGS, uuid));
  EXPECT_TRUE(log.contains("Error: deleteXObject failed to delete element for svc/things"));
  // Two lines: the creation and the first deletion.
  EXPECT_EQ(2u, trigger->lines().size());
  // Created and deleted by the application: its subscribers go first.
  EXPECT_EQ(0, trigger->clientChanges());
}

TEST_F(TQServiceJSONDataCacheTest, DatabaseIdsAreFoundOnlyUnderTheResourcesElementType)
{
  const std::string uuid = newUuid();
  ASSERT_TRUE(cache().createXObjectByIPC(SVC, THINGS, json(R"({"id":")" + uuid + R"("})")));
  log.clear();

  EXPECT_GE(cache().getDBIdByUuid(SVC, THINGS, "thing", uuid), 0);
  // An unknown UUID gives -1 and logs no warning or error.
  EXPECT_EQ(-1, cache().getDBIdByUuid(SVC, THINGS, "thing", newUuid()));
  EXPECT_TRUE(complaints().empty());
  // A known UUID looked up under another element type gives -1 and logs an error.
  EXPECT_EQ(-1, cache().getDBIdByUuid(SVC, THINGS, "other", uuid));
  EXPECT_TRUE(log.contains("Error: Unable to select dbid for unknown element svc.things.other"));
}

TEST_F(TQServiceJSONDataCacheTest, WithoutATriggerTheWritesStillSucceed)
{
  // With no trigger registered, the writes below must still succeed.
  ApplicationServices::getLocator()->erase(&typeid(SubscrTriggerTQService));
  const std::string uuid = newUuid();
  EXPECT_TRUE(cache().createXObjectByIPC(SVC, THINGS, json(R"({"id":")" + uuid + R"("})")));
  EXPECT_TRUE(cache().updateXObjectByIPC(SVC, THINGS, json(R"({"id":")" + uuid + R"(","speed":4})")));
  EXPECT_TRUE(cache().deleteXObjectByIPC(SVC, THINGS, uuid));
}

TEST_F(TQServiceJSONDataCacheTest, AWorkThatThrowsReleasesTheCallerWithTheInitialResult)
{
  // Each of these four calls gets input that makes its work on the data thread fail. The caller
  // still gets false, or -1 for the lookup, and nothing is told.
  EXPECT_FALSE(cache().createXObjectByIPC(SVC, THINGS, json(R"({"id":"not-a-uuid"})")));
  EXPECT_FALSE(cache().updateXObjectByIPC(SVC, THINGS, json(R"({"id":null})")));
  EXPECT_FALSE(cache().createXObjectByIPC(SVC, THINGS, nullptr));
  EXPECT_EQ(-1, cache().getDBIdByUuid(SVC, THINGS, "thing", "not-a-uuid"));
  // The failure is logged by the data message worker's run.
  EXPECT_TRUE(log.waitFor("Error: virtual void Zuno::Util::DataMessageWorker::run(): "));
  EXPECT_TRUE(trigger->lines().empty());
}

TEST_F(TQServiceJSONDataCacheTest, ACallOnTheDataThreadItselfRunsAtOnceInsteadOfWaitingForItself)
{
  const std::string uuid = newUuid();
  bool created = false;
  std::int64_t id = -1;
  // The cache calls below run on the data thread itself. They must run at once, because a message
  // queued for a thread that is waiting on it would never be taken.
  onDataThread([&] {
    created = cache().createXObjectByIPC(SVC, THINGS, json(R"({"id":")" + uuid + R"("})"));
    id = cache().getDBIdByUuid(SVC, THINGS, "thing", uuid);
  });
  EXPECT_TRUE(created);
  EXPECT_GE(id, 0);
  EXPECT_EQ(1u, trigger->lines().size());
}

TEST_F(TQServiceJSONDataCacheTest, CallsTheDataThreadDoesNotTakeGetTheInitialResult)
{
  // Queued behind a held data thread and released unprocessed by the stop.
  OEMInterface::testing::Gate gate;
  ASSERT_TRUE(
    service.messageSync().enqueueDataMessage(new WorkMessage([&] { gate.pass(); }, nullptr), Util::MESSAGE_PRIO_DATA));
  // The gate holds the data thread inside this first work, so the messages below stay queued.
  ASSERT_TRUE(gate.waitUntilHeld());
  for (int i = 0; i < 8; ++i)
  {
    ASSERT_TRUE(service.messageSync().enqueueDataMessage(new WorkMessage([] {}, nullptr), Util::MESSAGE_PRIO_DATA));
  }
  bool created = true;
  std::thread caller([&] { created = cache().createXObjectByIPC(SVC, THINGS, json(R"({"speed":1})")); });
  // The caller's message is the ninth queued one.
  ASSERT_TRUE(log.waitFor("Message queue size increased to: 9"));
  // The stop comes before the gate opens, so the queued messages are released without being
  // processed and the caller gets false.
  service.messageSync().stop();
  gate.open();
  caller.join();
  EXPECT_FALSE(created);

  // Refused by the closed queue.
  EXPECT_FALSE(cache().createXObjectByIPC(SVC, THINGS, json(R"({"speed":1})")));
  // A lookup refused by the closed queue gives -1.
  EXPECT_EQ(-1, cache().getDBIdByUuid(SVC, THINGS, "thing", newUuid()));
  EXPECT_TRUE(log.contains("Warning: createXObjectByIPC Could not enqueue mesasge!"));
  EXPECT_TRUE(log.contains("Warning: getDBIdByUuid Could not enqueue message!"));
  EXPECT_TRUE(trigger->lines().empty());
}

TEST_F(TQServiceJSONDataCacheTest, TheApplicationsWritesWaitTheirTurnWhileTheQueueIsCritical)
{
  // The queue's critical level turns HTTP requests away; the application's own writes, lost
  // otherwise while clients flood the service, are served.
  OEMInterface::testing::Gate gate;
  ASSERT_TRUE(
    service.messageSync().enqueueDataMessage(new WorkMessage([&] { gate.pass(); }, nullptr), Util::MESSAGE_PRIO_DATA));
  ASSERT_TRUE(gate.waitUntilHeld());
  // Limits low enough that the eight queued messages make the queue critical, as checked below.
  service.messageSync().setQueueLimits(1, 0);
  for (int i = 0; i < 8; ++i)
  {
    ASSERT_TRUE(service.messageSync().enqueueDataMessage(new WorkMessage([] {}, nullptr), Util::MESSAGE_PRIO_DATA));
  }
  ASSERT_TRUE(service.messageSync().isQueueCritical());
  const std::string uuid = newUuid();
  bool created = false;
  std::thread caller([&] { created = cache().createXObjectByIPC(SVC, THINGS, json(R"({"id":")" + uuid + R"("})")); });
  // The caller's message is the ninth queued one.
  ASSERT_TRUE(log.waitFor("Message queue size increased to: 9"));
  gate.open();
  caller.join();
  // The application's creation, queued while the queue was critical, still ran.
  EXPECT_TRUE(created);
  EXPECT_TRUE(exists(THINGS, uuid));
  EXPECT_TRUE(complaints().empty());
}

TEST_F(TQServiceJSONDataCacheTest, TheApplicationsWriteRunsBeforeTheClientsLoadsAndChecksQueuedBeforeIt)
{
  // The application mirrors what it decided (a warning on a display): it waits for the message in
  // hand, not for every load that clients queued.
  const std::string uuid = newUuid();
  ASSERT_TRUE(cache().createXObjectByIPC(SVC, THINGS, json(R"({"id":")" + uuid + R"(","speed":1})")));
  const std::size_t before = trigger->lines().size();
  OEMInterface::testing::Gate gate;
  ASSERT_TRUE(
    service.messageSync().enqueueDataMessage(new WorkMessage([&] { gate.pass(); }, nullptr), Util::MESSAGE_PRIO_DATA));
  ASSERT_TRUE(gate.waitUntilHeld());
  // 107 loads, the check and the write make 109 queued messages; the gate's own message is already
  // running.
  const int loads = 107;
  for (int i = 0; i < loads; ++i)
  {
    ASSERT_TRUE(service.messageSync().enqueueDataMessage(new WorkMessage([&] { trigger->note("load"); }, nullptr),
                                                         Util::MESSAGE_PRIO_DATA));
  }
  // The check is queued at subscription-check priority, after all the loads.
  ASSERT_TRUE(service.messageSync().enqueueDataMessage(new WorkMessage([&] { trigger->note("check"); }, nullptr),
                                                       Util::MESSAGE_PRIO_SUBSCRIPTION_CHECK));
  bool updated = false;
  std::thread caller(
    [&] { updated = cache().updateXObjectByIPC(SVC, THINGS, json(R"({"id":")" + uuid + R"(","speed":2})")); });
  // The write is the 109th message queued.
  ASSERT_TRUE(log.waitFor("Message queue size increased to: 109"));
  gate.open();
  caller.join();
  EXPECT_TRUE(updated);
  // An empty work waited for at data priority runs after every queued load, so all lines are
  // recorded before the comparison.
  onDataThread([] {});

  // The write, queued last, runs first, the check next, and the 107 loads after them.
  std::vector<std::string> expected{"element 3 svc/things/" + uuid + " {\"speed\":2}", "check"};
  expected.insert(expected.end(), loads, "load");
  EXPECT_EQ(expected, linesSince(before));
}

TEST_F(TQServiceJSONDataCacheTest, AWaitThatRunsOutCountsAsFailedAndTheWorkIsStillDoneLater)
{
  OEMInterface::testing::Gate gate;
  ASSERT_TRUE(
    service.messageSync().enqueueDataMessage(new WorkMessage([&] { gate.pass(); }, nullptr), Util::MESSAGE_PRIO_DATA));
  ASSERT_TRUE(gate.waitUntilHeld());
  // A 20 ms limit, while the gate holds the data thread, makes both calls below give up waiting.
  cache().setWaitLimit(std::chrono::milliseconds(20));
  const std::string uuid = newUuid();
  {
    // The names and the body given to the call are gone before the data thread takes it.
    const std::string service = SVC;
    const std::string resource = THINGS;
    EXPECT_FALSE(cache().createXObjectByIPC(service, resource, json(R"({"id":")" + uuid + R"(","speed":3})")));
    EXPECT_FALSE(cache().deleteXObjectByIPC(service, resource, std::string(uuid)));
  }
  EXPECT_TRUE(log.contains("Error: createXObjectByIPC No answer of the data thread within 20 ms!"));
  EXPECT_TRUE(log.contains("Error: deleteXObjectByIPC No answer of the data thread within 20 ms!"));
  // Restored before the gate opens, so exists below waits as usual, behind the two late works.
  cache().setWaitLimit(TQServiceJSONDataCache::DEFAULT_WAIT_LIMIT);
  gate.open();
  // Both late works ran in their order: created, then deleted.
  EXPECT_FALSE(exists(THINGS, uuid));
  // The late creation and deletion were both told.
  EXPECT_EQ(2u, trigger->lines().size());
}

TEST_F(TQServiceJSONDataCacheTest, CallersOnSeveralThreadsEachGetTheirOwnResult)
{
  std::vector<std::string> uuids;
  for (int i = 0; i < 8; ++i)
  {
    uuids.push_back(newUuid());
  }
  // Each thread writes only its own slot, so the results need no lock.
  std::vector<int> results(uuids.size(), -1);
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < uuids.size(); ++i)
  {
    callers.emplace_back([&, i] {
      // Every second one names an element type the resource does not have.
      const bool created =
        cache().createXObjectByIPC(SVC, i % 2 == 0 ? THINGS : "nothing", json(R"({"id":")" + uuids[i] + R"("})"));
      results[i] = created ? 1 : 0;
    });
  }
  for (auto& caller : callers)
  {
    caller.join();
  }
  // Results by index show that each caller got its own answer: 1 for the things, 0 for "nothing".
  EXPECT_EQ((std::vector<int>{1, 0, 1, 0, 1, 0, 1, 0}), results);
}

}  // namespace
}  // namespace TQService
}  // namespace Zuno
