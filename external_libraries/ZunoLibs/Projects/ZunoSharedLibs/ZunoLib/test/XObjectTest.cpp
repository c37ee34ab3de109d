/*
 * Tests XObjectBase's registry of object ids, its comparisons and attributes, the URI check of a
 * plain object and a service's port list. Each registry case builds an object of id 7 and runs an
 * action on it while a LogRecorder captures the log, then checks whether the duplicate-id notice
 * appeared and how many entries id 7 has. The action returns whatever it built, so copies stay
 * alive while the count is taken. The free registry tests check copy and assignment, the next-id
 * search and threads that copy and drop objects at once.
 */
#include "Data/XObjectBase.h"

#include <functional>
#include <memory>
#include <thread>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "Data/AttributeValueStringable.h"
#include "Data/ElementGeneric.h"
#include "DataTestObjects.h"
#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace Data {
namespace {

using testing::PlainObject;
using testing::plainObject;
using testing::Text;
using testing::UUID_A;
using testing::UUID_B;

// Only this prefix of the logged line is searched for, through log.contains.
const std::string DUPLICATE = "Notice: Duplicate XObject ID";

// Built in place: moving an object would give its id up.
std::shared_ptr<PlainObject> shared(const std::string& name, const std::string& uuid, long id)
{
  // The URI's last segment is the UUID, which the constructor requires: a URI naming another UUID
  // throws, as the URI test below shows.
  return std::make_shared<PlainObject>(name, Poco::UUID(uuid), Poco::URI("/svc/res/" + uuid), id);
}

using Pair = std::pair<std::shared_ptr<PlainObject>, std::shared_ptr<PlainObject>>;

// One row of the parameterised registry test, with the log notice and entry count it expects once
// the action has run.
struct RegistryCase
{
  std::string label;
  // Runs with an object of id 7 alive; returns what to keep alive until the checks.
  std::function<std::shared_ptr<void>(PlainObject& seven)> action;
  // Whether the run logs the DUPLICATE notice.
  bool notice;
  // What registeredCount(7) must return while the action's result is still alive.
  std::size_t entriesOfSeven;
};

// Lets gtest print a case by its label instead of by its bytes.
void PrintTo(const RegistryCase& c, std::ostream* out)
{
  *out << c.label;
}

class IdRegistryTest : public ::testing::TestWithParam<RegistryCase>
{
};

TEST_P(IdRegistryTest, CopiesRegisterAndAnIdMetAgainIsNoticed)
{
  const RegistryCase& c = GetParam();
  Zuno::testing::LogRecorder log;
  PlainObject seven = plainObject("seven", UUID_A, 7);
  EXPECT_EQ(0u, XObjectBase::registeredCount(7)) << "the constructor does not register";
  // The returned pointer is type-erased, so a Pair of copies or a single object both stay alive
  // until the end of the test body.
  const auto kept = c.action(seven);
  EXPECT_EQ(c.notice, log.contains(DUPLICATE)) << ::testing::PrintToString(log.lines());
  EXPECT_EQ(c.entriesOfSeven, XObjectBase::registeredCount(7));
}

INSTANTIATE_TEST_SUITE_P(
  Cases, IdRegistryTest,
  ::testing::Values(
    RegistryCase{"a second object of the id", [](PlainObject&) { return shared("b", UUID_B, 7); }, false, 0},
    RegistryCase{"two copies", [](PlainObject& seven) {
                   auto first = std::make_shared<PlainObject>(seven);
                   auto second = std::make_shared<PlainObject>(seven);
                   // Both copies go into one Pair so that the single shared_ptr<void> result keeps
                   // both of them alive.
                   return std::make_shared<Pair>(first, second);
                 },
                 false, 2},
    RegistryCase{"any holder giving the id up removes every entry", [](PlainObject& seven) {
                   auto first = std::make_shared<PlainObject>(seven);
                   // This temporary copy registers 7 and is destroyed at the end of the statement;
                   // the case expects that to clear the entry of `first` as well, leaving 0.
                   PlainObject{seven};
                   return first;
                 },
                 false, 0},
    RegistryCase{"construction with a registered id", [](PlainObject& seven) {
                   auto copy = std::make_shared<PlainObject>(seven);
                   return std::make_shared<Pair>(copy, shared("b", UUID_B, 7));
                 },
                 true, 1},
    RegistryCase{"a move leaves no entry", [](PlainObject& seven) {
                   auto copy = std::make_shared<PlainObject>(seven);
                   // A move hands the id over: the source is left with -1 and the new object holds
                   // 7.
                   auto moved = std::make_shared<PlainObject>(std::move(*copy));
                   EXPECT_EQ(-1, copy->id());
                   EXPECT_EQ(7, moved->id());
                   return moved;
                 },
                 true, 0},
    RegistryCase{"an element from the plain base", [](PlainObject& seven) {
                   // The cast picks ElementGeneric's constructor from the base; the id carries
                   // over and a notice is expected, yet no entry for 7 remains.
                   auto element = std::make_shared<ElementGeneric>(static_cast<const XObjectBase&>(seven));
                   EXPECT_EQ(7, element->id());
                   return element;
                 },
                 true, 0},
    RegistryCase{"resetting to the id", [](PlainObject& seven) {
                   auto copy = std::make_shared<PlainObject>(seven);
                   auto other = shared("b", UUID_B, 8);
                   // Resetting onto an id that the copy already holds logs the notice but adds no
                   // second entry, so the count stays 1.
                   other->resetId(7);
                   return std::make_shared<Pair>(copy, other);
                 },
                 true, 1}));

TEST(IdRegistryTest, ACopyWithoutIdRegistersNothingAndAssignmentTakesTheOthersId)
{
  PlainObject none = plainObject("none", UUID_A);
  // A copy of an object without an id (-1) leaves -1 unregistered.
  const PlainObject copy(none);
  EXPECT_EQ(0u, XObjectBase::registeredCount(-1));

  PlainObject target = plainObject("target", UUID_B, 3);
  const PlainObject three(target);
  EXPECT_EQ(1u, XObjectBase::registeredCount(3));
  PlainObject source = plainObject("source", UUID_A, 9);
  // Assignment takes the source's id and name; the target gives up 3, clearing the entry of
  // `three` too, and registers 9 once.
  target = source;
  EXPECT_EQ(9, target.id());
  EXPECT_EQ(0u, XObjectBase::registeredCount(3));
  EXPECT_EQ(1u, XObjectBase::registeredCount(9));
  EXPECT_EQ("source", target.getName());
}

// The search goes on from the id it found last (0 in a fresh process), not from 0 every time.
TEST(IdRegistryTest, TheNextIdIsTheFirstUnregisteredOneAndIsNotReserved)
{
  const long next = XObjectBase::selectNextId();
  // Asking twice gives the same id, because selectNextId does not reserve what it returns.
  EXPECT_EQ(next, XObjectBase::selectNextId());
  PlainObject taken = plainObject("taken", UUID_A, next);
  const PlainObject copy(taken);
  // Once a copy registers `next`, the search skips it: for example, if next were 5, the answer
  // becomes 6.
  EXPECT_EQ(next + 1, XObjectBase::selectNextId());
}

TEST(IdRegistryTest, ThreadsThatCopyAndDropObjectsLeaveNoEntryBehind)
{
  constexpr long THREADS = 4;
  constexpr int ROUNDS = 500;
  std::vector<std::thread> threads;
  for (long t = 0; t < THREADS; ++t)
  {
    threads.emplace_back([t] {
      // Each thread copies an id of its own (100 to 103) and, alongside the others, id 99, so
      // entries are added and removed concurrently on both kinds of id.
      const PlainObject own = plainObject("t", UUID_A, 100 + t);
      for (int i = 0; i < ROUNDS; ++i)
      {
        const PlainObject copy(own);
        const PlainObject shared = plainObject("s", UUID_B, 99);
        const PlainObject sharedCopy(shared);
        EXPECT_NE(-1, XObjectBase::selectNextId());
      }
    });
  }
  for (auto& thread : threads)
  {
    thread.join();
  }
  for (long id = 99; id < 100 + THREADS; ++id)
  {
    // Every copy is destroyed by now, so no id from 99 to 103 may keep an entry.
    EXPECT_EQ(0u, XObjectBase::registeredCount(id)) << id;
  }
}

TEST(XObjectTest, ObjectsAreEqualByUuidAndOrderedByNameThenUuid)
{
  const PlainObject ab = plainObject("ab", UUID_B);
  const PlainObject abc = plainObject("abc", UUID_A);
  const PlainObject sameUuid = plainObject("zz", UUID_B);
  const PlainObject lowerUuid = plainObject("ab", UUID_A);
  EXPECT_TRUE(ab == sameUuid);
  EXPECT_FALSE(ab != sameUuid);
  // Equality compares UUIDs only, while ordering compares names first: "ab" < "zz" holds even
  // though the two are equal.
  EXPECT_TRUE(ab < sameUuid);
  EXPECT_TRUE(ab < abc);
  EXPECT_TRUE(abc > ab);
  // With equal names the UUID decides.
  EXPECT_TRUE(lowerUuid < ab);
  EXPECT_FALSE(ab < ab);

  EXPECT_TRUE(XObjectBase::isXObjectAttribute("uri"));
  // The attribute name check is case-sensitive.
  EXPECT_FALSE(XObjectBase::isXObjectAttribute("URI"));
  EXPECT_FALSE(XObjectBase::isXObjectAttribute("description"));
}

TEST(XObjectTest, APlainObjectCarriesItsUuidNameAndUriAndTheUriMustNameTheUuid)
{
  const PlainObject object = plainObject("thing", UUID_A, 4);
  EXPECT_EQ(3u, object.size());
  std::vector<std::string> names;
  for (const auto& entry : object.getAttributes())
  {
    names.push_back(entry.first);
    // Every attribute carries the object's id (4) as its owner.
    EXPECT_EQ(4, entry.second->getOwnerId());
  }
  EXPECT_EQ((std::vector<std::string>{"id", "name", "uri"}), names);
  EXPECT_EQ(Poco::UUID(UUID_A), object.getId());
  EXPECT_EQ("/svc/res/" + UUID_A, object.getUri().toString());

  // An empty URI skips the UUID check.
  EXPECT_NO_THROW(PlainObject("x", Poco::UUID(UUID_A), Poco::URI(), 1));
  // A path ending in another UUID is rejected, and so is the right UUID when it sits in the query
  // instead of the path.
  for (const std::string& uri : {"/svc/res/" + UUID_B, "/svc/res?id=" + UUID_A})
  {
    try
    {
      PlainObject("x", Poco::UUID(UUID_A), Poco::URI(uri), 1);
      FAIL() << uri;
    }
    catch (const Poco::DataException& e)
    {
      EXPECT_EQ("Invalid XObject - URI and UUID mismatch", e.message());
    }
  }
}

// A service description whose port is all it answers.
class PortOnlyService : public GenericObject<ServiceBase>
{
public:
  // The container and the object get -1, the id-less value, so building this registers nothing.
  explicit PortOnlyService(std::uint32_t port) : GenericObject<ServiceBase>(AttributeContainer(-1), -1L), m_port(port)
  {
  }
  std::vector<std::string> getPrivileges() const override { return {}; }
  std::vector<std::string> getServiceCategories() const override { return {}; }
  std::vector<std::string> getVersions() const override { return {}; }
  std::string getDescription() const override { return {}; }
  std::uint32_t getPort() const override { return m_port; }
  std::string getSpecification() const override { return {}; }
  void updateServiceId(const Poco::UUID&) override {}
  std::vector<std::string> getResources() const override { return {}; }

private:
  std::uint32_t m_port;
};

TEST(XObjectTest, AServiceListsItsOnePort)
{
  // getAllPorts lists the single port that getPort returns.
  EXPECT_EQ((std::vector<std::uint32_t>{29700}), PortOnlyService(29700).getAllPorts());
  EXPECT_EQ("serviceCategories", ServiceBase::KEY_SERVICE_CATEGORIES);
}

}  // namespace
}  // namespace Data
}  // namespace Zuno
