// Registration of a database's services against the fake registry on [::1]:80 (in the test
// program's own network namespace).

#include "ZunoServiceRegistration.h"

#include <map>
#include <set>

#include <Poco/Thread.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ApplicationServices/ApplicationServices.h"
#include "JSONDataCache/JSONDataCache.h"
#include "Logging/testing/LogRecorder.h"
#include "Message/MessageSync.h"
#include "ServiceDBLib/testing/TestSchema.h"
#include "ServiceLib/testing/FakeServiceRegistry.h"

namespace Zuno {
namespace Service {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::FakeServiceRegistry;
using testing::RegistryAnswer;

// The database, with a record of the threads that write service ids and a service whose id it
// refuses to write.
class RecordingCache : public JSONDataCache::JSONDataCache
{
public:
  using JSONDataCache::JSONDataCache;

  // Records the calling thread even for the refused service. A refused service returns false
  // without reaching the base class, so its stored id stays unchanged.
  bool updateServiceUUID(const std::string& service, const std::string& uuid) override
  {
    writers.insert(Poco::Thread::currentTid());
    return service != refused && JSONDataCache::updateServiceUUID(service, uuid);
  }

  // Thread ids of all updateServiceUUID calls, so a test can check that only the data thread's
  // worker wrote ids.
  std::set<Poco::Thread::TID> writers;
  // Name of the service whose id write fails; a test sets it before setCache.
  std::string refused;
};

class ZunoServiceRegistrationTest : public ::testing::Test
{
protected:
  // Three services on the same port, each holding its own generated id until registration replaces
  // it. The data thread must run because id writes go through it.
  ZunoServiceRegistrationTest()
  {
    for (const char* name : {"Alpha", "Beta", "Gamma"})
    {
      auto service = Zuno::testing::makeService(name, 29700, "1.2.0");
      service->setDescription(std::string(name) + " service");
      service->setPrivileges({new std::string("read")});
      service->setServiceCategories({new std::string("car"), new std::string("hmi")});
      services[name] = service;
    }
    dataThread.start();
    registry.start();
  }

  ~ZunoServiceRegistrationTest() override { dataThread.stop(); }

  // Reads the id currently stored on the service object, so after registration it is the
  // registry's id. Throws std::out_of_range for an unknown name.
  std::string serviceId(const std::string& name) const { return services.at(name)->getUUID(); }

  // A snapshot of every service's id by name, to compare before and after a registration.
  std::map<std::string, std::string> serviceIds() const
  {
    std::map<std::string, std::string> ids;
    for (const auto& service : services)
    {
      ids[service.first] = service.second->getUUID();
    }
    return ids;
  }

  Zuno::testing::LogRecorder log;
  FakeServiceRegistry registry;
  // Declared before cache and dataThread before registration, because the initializers below use
  // them and members are built in declaration order.
  JSONDataCache::JSONDataCache::Services services;
  Poco::SharedPtr<RecordingCache> cache{new RecordingCache(services)};
  Util::MessageSync dataThread;
  ZunoServiceRegistryRegistration registration{dataThread};
};

// With no setCache and no cache in the service locator, each of the three calls fails and logs
// once. The given records stay as they were and the registry receives no request.
TEST_F(ZunoServiceRegistrationTest, WithoutADatabaseNothingIsListedOrSent)
{
  std::vector<MicroServiceInfo> records{MicroServiceInfo(-1)};
  EXPECT_FALSE(registration.getServiceListImpl(records));
  EXPECT_EQ(1u, records.size());
  EXPECT_FALSE(registration.registerServicesImpl(records));
  EXPECT_FALSE(registration.registerServicesImpl());
  EXPECT_EQ(3u, log.count("Error: No JSONDataCache available"));
  EXPECT_TRUE(registry.journal().empty());
}

TEST_F(ZunoServiceRegistrationTest, EachServiceIsListedInNameOrderUnderItsOwnId)
{
  registration.setCache(*cache);
  std::vector<MicroServiceInfo> records;
  ASSERT_TRUE(registration.getServiceListImpl(records));
  ASSERT_EQ(3u, records.size());
  const MicroServiceInfo& alpha = records[0];
  EXPECT_EQ("Alpha", alpha.getName());
  EXPECT_EQ(serviceId("Alpha"), alpha.getIdString());
  EXPECT_EQ("", alpha.getUriString());
  EXPECT_EQ(29700u, alpha.getPort());
  EXPECT_EQ("Alpha service", alpha.getDescription());
  EXPECT_THAT(alpha.getVersions(), ElementsAre("1.2.0"));
  EXPECT_THAT(alpha.getPrivileges(), ElementsAre("read"));
  EXPECT_THAT(alpha.getServiceCategories(), ElementsAre("car", "hmi"));
  EXPECT_EQ("Gamma", records[2].getName());

  // An empty list fails at once, and no request reaches the registry.
  std::vector<MicroServiceInfo> none;
  EXPECT_FALSE(registration.registerServicesImpl(none));
  EXPECT_TRUE(registry.journal().empty());
}

// Listing alone leaves the services' own ids. Registering replaces each with the id of its
// registry entry, and every write goes through the cache on the data thread.
TEST_F(ZunoServiceRegistrationTest, RegistryIdsAreWrittenIntoTheDatabaseOnItsDataThread)
{
  registration.setCache(*cache);
  std::vector<MicroServiceInfo> records;
  ASSERT_TRUE(registration.getServiceListImpl(records));
  const auto ownIds = serviceIds();
  ASSERT_TRUE(registration.registerServicesImpl(records));

  const auto entries = registry.entries();
  ASSERT_EQ(3u, entries.size());
  for (const auto& record : records)
  {
    EXPECT_EQ(serviceId(record.getName()), record.getIdString());
    EXPECT_NE(ownIds.at(record.getName()), record.getIdString());
    EXPECT_EQ(1u, entries.count(record.getIdString()));
  }
  EXPECT_EQ(3u, registration.registeredServices().size());
  EXPECT_EQ(std::set<Poco::Thread::TID>{dataThread.getWorkerTID()}, cache->writers);
}

TEST_F(ZunoServiceRegistrationTest, RegisteringAgainReplacesTheEarlierEntriesAlsoWhenTheRegistryLostOne)
{
  registration.setCache(*cache);
  ASSERT_TRUE(registration.registerServicesImpl());
  const auto first = serviceIds();
  // Beta's entry vanishes from the registry behind the registration's back. The next registration
  // must still end with exactly one entry per service.
  ASSERT_TRUE(registry.dropEntry(first.at("Beta")));

  ASSERT_TRUE(registration.registerServicesImpl());
  const auto entries = registry.entries();
  EXPECT_EQ(3u, entries.size()) << "no service is registered twice";
  EXPECT_EQ(3u, registration.registeredServices().size());
  for (const auto& id : serviceIds())
  {
    EXPECT_NE(first.at(id.first), id.second);
    EXPECT_EQ(1u, entries.count(id.second));
  }
  registration.unregisterServices();
  EXPECT_TRUE(registry.entries().empty());
  EXPECT_THAT(registration.registeredServices(), IsEmpty());
}

TEST_F(ZunoServiceRegistrationTest, ARegistrationTheRegistryRefusesPartWayLeavesNothingBehind)
{
  registration.setCache(*cache);
  const auto ownIds = serviceIds();
  // The first PUT gets the default answer and the second gets 500. The entry already made must be
  // removed again, and no service may keep a registry id.
  registry.queueAnswers("PUT", {RegistryAnswer{}, RegistryAnswer{500, {}, ""}});
  EXPECT_FALSE(registration.registerServicesImpl());
  EXPECT_TRUE(log.contains("Error: Registration of services failed."));
  EXPECT_EQ(ownIds, serviceIds());
  EXPECT_THAT(registration.registeredServices(), IsEmpty());
  EXPECT_TRUE(registry.entries().empty());
}

TEST_F(ZunoServiceRegistrationTest, AnIdTheDatabaseCannotTakeUndoesTheWholeRegistration)
{
  // Beta's id write fails after the registry accepted it, so all entries are withdrawn again.
  cache->refused = "Beta";
  registration.setCache(*cache);
  EXPECT_FALSE(registration.registerServicesImpl());
  EXPECT_TRUE(log.contains("Error: Failed to update id of service 'Beta'"));
  EXPECT_THAT(registration.registeredServices(), IsEmpty());
  EXPECT_TRUE(registry.entries().empty());
}

TEST_F(ZunoServiceRegistrationTest, TheDatabaseIsFoundInTheServiceLocator)
{
  // No setCache here, so the registration has to find the cache in the global locator. The entry
  // is erased afterwards so that later tests do not see it.
  ApplicationServices::getLocator()->insert(&typeid(JSONDataCache::JSONDataCache),
                                            Poco::Any(Poco::SharedPtr<JSONDataCache::JSONDataCache>(cache)));
  EXPECT_TRUE(registration.registerServicesImpl());
  EXPECT_EQ(3u, registry.entries().size());
  ApplicationServices::getLocator()->erase(&typeid(JSONDataCache::JSONDataCache));
}

TEST_F(ZunoServiceRegistrationTest, WithoutItsDataThreadTheDatabaseIsNotTouched)
{
  registration.setCache(*cache);
  // Stopping the data thread before listing must make listing fail without touching the cache, and
  // no request reaches the registry.
  dataThread.stop();
  std::vector<MicroServiceInfo> records;
  EXPECT_FALSE(registration.getServiceListImpl(records));
  EXPECT_TRUE(log.contains("Error: The data thread of the service database does not run."));
  EXPECT_TRUE(registry.journal().empty());
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
