/*
 * Tests the type-keyed service registry, which stores objects as a Poco::Any holding a
 * Poco::SharedPtr under a type_info pointer and supports lookup, erase, clear and a parent link.
 * The helpers below wrap a Dispatcher in that form and read it back from a locator. Later cases
 * check that erase releases the object without holding the locator's lock and that the
 * process-wide locator is a single instance that answers unknown types with empty pointers.
 */
#include "ApplicationServices/ServiceLocator.h"

#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "ApplicationServices/ApplicationServices.h"
#include "Logging/CompoundLogChannel.h"
#include "Logging/Log.h"
#include "Logging/testing/RecordingChannel.h"

namespace {

struct Dispatcher
{
  int value = 0;
};
struct Manager
{
};

// The SharedPtr takes ownership of the raw pointer it is given.
Poco::Any shared(Dispatcher* object)
{
  return Poco::Any(Poco::SharedPtr<Dispatcher>(object));
}

Poco::SharedPtr<Dispatcher> found(const ServiceLocator& locator)
{
  Poco::Any out;
  if (!locator.find(&typeid(Dispatcher), out))
  {
    // On a miss the test expects the output to hold a nullptr_t; AnyCast throws if it holds
    // another type.
    EXPECT_EQ(nullptr, Poco::AnyCast<std::nullptr_t>(out));
    return nullptr;
  }
  return Poco::AnyCast<Poco::SharedPtr<Dispatcher>>(out);
}

TEST(ServiceLocatorTest, SecondRegistrationOfATypeKeepsTheFirstAndWarns)
{
  Poco::AutoPtr<Logging::testing::RecordingChannel> recorder(new Logging::testing::RecordingChannel());
  Logging::Log::GetCompoundLogChannel()->addChannel(recorder);
  recorder->clear();
  ServiceLocator locator;
  auto* first = new Dispatcher{1};

  EXPECT_TRUE(locator.insert(&typeid(Dispatcher), shared(first)));
  // The rejected temporary is freed with its SharedPtr, and the first registration stays in place.
  EXPECT_FALSE(locator.insert(&typeid(Dispatcher), shared(new Dispatcher{2})));

  EXPECT_EQ(first, found(locator).get());
  ASSERT_EQ(1u, recorder->texts().size());
  const std::string expected = std::string(" Warning: Instance of type '") + typeid(Dispatcher).name() + "' is already registered";
  EXPECT_NE(std::string::npos, recorder->texts()[0].find(expected)) << recorder->texts()[0];
}

TEST(ServiceLocatorTest, ErasedTypeIsNotFoundAndItsObjectIsReleased)
{
  ServiceLocator locator;
  Poco::SharedPtr<Dispatcher> object(new Dispatcher{});
  locator.insert(&typeid(Dispatcher), Poco::Any(object));
  // One reference is held here and one by the locator.
  EXPECT_EQ(2, object.referenceCount());

  EXPECT_TRUE(locator.erase(&typeid(Dispatcher)));
  EXPECT_FALSE(locator.erase(&typeid(Dispatcher)));
  EXPECT_EQ(1, object.referenceCount());
  EXPECT_TRUE(found(locator).isNull());
  EXPECT_FALSE(locator.contains(&typeid(Dispatcher)));
}

TEST(ServiceLocatorTest, ParentIsSearchedBeforeItsChildren)
{
  ServiceLocator parent;
  auto* inChild = new Dispatcher{};
  auto* inParent = new Dispatcher{};
  {
    ServiceLocator child(&parent);
    child.insert(&typeid(Dispatcher), shared(inChild));
    // A lookup through the parent also finds entries stored in its children.
    EXPECT_EQ(inChild, found(parent).get());

    parent.insert(&typeid(Dispatcher), shared(inParent));
    EXPECT_EQ(inParent, found(parent).get());
    // The parent's own entry is erased first, after which the child's entry is found again; a
    // second erase through the parent removes the child's entry.
    EXPECT_TRUE(parent.erase(&typeid(Dispatcher)));
    EXPECT_EQ(inChild, found(parent).get());

    EXPECT_TRUE(parent.erase(&typeid(Dispatcher)));
    EXPECT_FALSE(child.contains(&typeid(Dispatcher)));

    child.insert(&typeid(Manager), Poco::Any(Poco::SharedPtr<Manager>(new Manager())));
    parent.clear();
    // Clearing the parent also clears its child.
    EXPECT_FALSE(child.contains(&typeid(Manager)));
    child.insert(&typeid(Manager), Poco::Any(Poco::SharedPtr<Manager>(new Manager())));
  }
  // Once the child is destroyed, its entries are no longer reachable through the parent.
  EXPECT_FALSE(parent.contains(&typeid(Manager)));
}

// An object that uses the locator from another thread while it is destroyed.
struct LocatorUser
{
  ServiceLocator* locator;
  ~LocatorUser()
  {
    // The lookup runs on another thread; if erase held the locator's lock while this destructor
    // runs, it would block until the timeout.
    auto lookup = std::async(std::launch::async, [this] { return locator->contains(&typeid(Manager)); });
    completedInTime = lookup.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  }
  static bool completedInTime;
};
bool LocatorUser::completedInTime = false;

TEST(ServiceLocatorTest, EraseReleasesTheObjectOutsideTheLock)
{
  ServiceLocator locator;
  locator.insert(&typeid(LocatorUser), Poco::Any(Poco::SharedPtr<LocatorUser>(new LocatorUser{&locator})));

  locator.erase(&typeid(LocatorUser));

  EXPECT_TRUE(LocatorUser::completedInTime);
}

TEST(ApplicationServicesTest, ProcessWideLocatorIsOneAndAnswersUnknownTypesWithEmptyPointers)
{
  ServiceLocator* seen[2] = {nullptr, nullptr};
  // Two threads race for the first call and must receive the same instance.
  std::thread a([&] { seen[0] = ApplicationServices::getLocator(); });
  std::thread b([&] { seen[1] = ApplicationServices::getLocator(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(seen[0], ApplicationServices::getLocator());

  EXPECT_TRUE(ApplicationServices::getService<Manager>().isNull());
  Poco::SharedPtr<Manager> manager(new Manager());
  ApplicationServices::getLocator()->insert(&typeid(Manager), Poco::Any(manager));
  EXPECT_EQ(manager.get(), ApplicationServices::getService<Manager>().get());
  // Empties the process-wide locator so later tests start without the Manager.
  ApplicationServices::clear();
  EXPECT_TRUE(ApplicationServices::getService<Manager>().isNull());
}

}  // namespace
