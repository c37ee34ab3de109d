/*
 * Tests the attribute container: typed reads and writes, how setAttribute handles attributes of
 * another kind, owner or null, how an initial map is cleaned, how shared maps differ from copies,
 * and how objects render to JSON at each depth. Most tests start from a plain object named "first"
 * with id 4, so attributes with owner 4 are its own and those with owner 9 are foreign.
 * TypedAccessTest runs each table case on that object. It then checks the exception text, the
 * object's name afterwards and the log lines.
 */
#include "Data/AttributeContainer.h"

#include <functional>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "Data/AttributeValueArray.h"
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
using testing::UUID_C;
using Uuid = AttributeValueStringable<Poco::UUID>;
using IntegerArray = AttributeValueArray<AttributeValueInteger>;


// Returns a shared attribute owned by owner; an owner other than the container's makes it foreign.
Poco::SharedPtr<AttributeBase> numberAttribute(long owner, const std::string& name, double value)
{
  return new Attribute<AttributeValueNumber>(owner, name, std::make_unique<AttributeValueNumber>(value));
}

// One typed-access case; nameAfter is the object's expected name afterwards, which shows whether a
// refused write left the old value in place.
struct TypedCase
{
  std::string label;
  std::function<void(AttributeContainer&)> action;
  std::string exception;  // the text of the Poco::InvalidAccessException, empty for none
  std::string line;       // the log line, empty for none
  std::string nameAfter;
};

// Lets gtest print a failing case by its label.
void PrintTo(const TypedCase& c, std::ostream* out)
{
  *out << c.label;
}

class TypedAccessTest : public ::testing::TestWithParam<TypedCase>
{
};

TEST_P(TypedAccessTest, WritesAndReadsByClassAndRefusesAnotherKind)
{
  const TypedCase& c = GetParam();
  Zuno::testing::LogRecorder log;
  PlainObject object = plainObject("first", UUID_A, 4);
  AttributeContainer& attributes = object.getAttributeContainer();
  try
  {
    c.action(attributes);
    // Reached only when the action did not throw, which is right only for cases that expect no
    // exception.
    EXPECT_TRUE(c.exception.empty()) << "no exception";
  }
  catch (const Poco::InvalidAccessException& e)
  {
    EXPECT_EQ(c.exception, e.message());
  }
  EXPECT_EQ(c.nameAfter, object.getName());
  if (c.line.empty())
  {
    // A case with no expected line requires the log to stay entirely empty.
    EXPECT_TRUE(log.lines().empty()) << ::testing::PrintToString(log.lines());
  }
  else
  {
    EXPECT_EQ(std::vector<std::string>{c.line}, log.lines());
  }
}

INSTANTIATE_TEST_SUITE_P(
  Cases, TypedAccessTest,
  ::testing::Values(
    TypedCase{"text over text", [](AttributeContainer& a) { a.setValue("name", Text("second")); }, "", "", "second"},
    TypedCase{"uuid over text", [](AttributeContainer& a) { a.setValue("name", Uuid(Poco::UUID(UUID_B))); },
              "Invalid type for attribute name in AttributeContainer", "", "first"},
    TypedCase{"read of another class", [](AttributeContainer& a) { a.getValue<Uuid>("name"); },
              "Invalid type for attribute name in AttributeContainer", "", "first"},
    TypedCase{"read of a missing attribute", [](AttributeContainer& a) { a.getValue<Text>("missing"); },
              "Attribute missing is not set", "", "first"},
    TypedCase{"attribute of another kind",
              [](AttributeContainer& a) { EXPECT_FALSE(a.setAttribute(*numberAttribute(4, "name", 1.0))); }, "",
              "Error: AttributeContainer::setAttribute - type conflict for attribute name", "first"},
    TypedCase{"attribute of the same kind",
              [](AttributeContainer& a) {
                // The attribute's owner 9 differs from the container's id, yet its value is taken
                // over, and the name becomes "third".
                EXPECT_TRUE(a.setAttribute(Attribute<Text>(9, "name", std::make_unique<Text>("third"))));
              },
              "", "", "third"},
    TypedCase{"attribute without value removes",
              [](AttributeContainer& a) {
                a.setValue("description", Text("d"));
                EXPECT_TRUE(a.setAttribute(Attribute<Text>(4, "description", nullptr)));
                EXPECT_TRUE(a.setAttribute(Attribute<Text>(4, "absent", nullptr)));
                // 3 counts name, id and uri once the description is gone; removing the absent key
                // adds nothing and still answers true.
                EXPECT_EQ(3u, a.size());
              },
              "", "", "first"}));

TEST(AttributeContainerTest, ASharedAttributeIsStoredItselfOnlyWhenItIsNewAndOfTheOwner)
{
  AttributeContainer attributes(4);
  auto own = numberAttribute(4, "speed", 1.0);
  AttributeBase* ownObject = own.get();
  // An attribute of the container's own owner that is new is kept as the same object, and the
  // caller's pointer is left empty.
  EXPECT_TRUE(attributes.setAttribute(std::move(own)));
  EXPECT_TRUE(own.isNull());
  EXPECT_EQ(ownObject, attributes.getAttribute("speed").get());

  auto foreign = numberAttribute(9, "range", 2.0);
  AttributeBase* foreignObject = foreign.get();
  // A foreign attribute is copied with its owner changed to 4, so the stored object differs from
  // the one passed in.
  EXPECT_TRUE(attributes.setAttribute(std::move(foreign)));
  EXPECT_TRUE(foreign.isNull());
  EXPECT_NE(foreignObject, attributes.getAttribute("range").get());
  EXPECT_EQ(4, attributes.getAttribute("range")->getOwnerId());

  Poco::SharedPtr<AttributeBase> empty;
  // A null pointer is refused rather than stored.
  EXPECT_FALSE(attributes.setAttribute(std::move(empty)));
}

TEST(AttributeContainerTest, AnInitialMapLosesEmptyEntriesAndCopiesForeignAttributes)
{
  Zuno::testing::LogRecorder log;
  // Null entries "a" and "b" are dropped, leaving only "c"; "c" is owned by 9 and so is copied
  // with owner 4, with one warning.
  AttributeContainer::Attributes map{{"a", nullptr}, {"b", nullptr}, {"c", numberAttribute(9, "c", 1.0)}};
  AttributeContainer attributes(4, std::move(map));
  EXPECT_EQ(1u, attributes.size());
  EXPECT_EQ(4, attributes.getAttribute("c")->getOwnerId());
  EXPECT_EQ((std::vector<std::string>{"Warning: AttributeContainer is initialized with Attribute 'c' of an unrelated "
                                      "XObject. Attribute is copied and fixed"}),
            log.lines());
}

TEST(AttributeContainerTest, AttributesAreSharedByMapsButNotByDeepCopies)
{
  PlainObject object = plainObject("first", UUID_A, 4);
  object.getAttributeContainer().setValue("list", IntegerArray(std::vector<long>{1, 2}));
  // The map from getAttributes shares the attribute objects, so the later rename shows through it,
  // while the copy and deepCopy keep their own objects.
  const XObjectBase::Attributes shared = object.getAttributes();
  const PlainObject copy(object);
  const AttributeContainer deep = AttributeContainer::deepCopy(object.getAttributeContainer());

  object.getAttributeContainer().setValue("name", Text("second"));
  // Changes the array inside the stored attribute in place; the copy and the deep copy still hold
  // two elements.
  auto& list = dynamic_cast<IntegerArray&>(*object.getAttribute("list")->getValueBase());
  list.setValue(IntegerArray(std::vector<long>{7}));

  EXPECT_EQ("second", dynamic_cast<const Text&>(*shared.at("name")->getValueBase()).value());
  EXPECT_EQ("first", copy.getName());
  EXPECT_EQ(2u, dynamic_cast<const IntegerArray&>(*copy.getValue("list")).size());
  EXPECT_EQ("first", deep.getValue<Text>("name").value());
  EXPECT_EQ(2u, deep.getValue<IntegerArray>("list").size());
  EXPECT_EQ(4, deep.parent());
}

TEST(AttributeContainerTest, ACopyOfAnAttributeNeedsAValueAndKeepsTheReferencedObjectsIds)
{
  try
  {
    // Copying an attribute that has no value throws instead of making an empty copy.
    Attribute<Text>(4, "description", nullptr).copy(7);
    FAIL();
  }
  catch (const Poco::InvalidAccessException& e)
  {
    EXPECT_EQ("attribute description is not set", e.message());
  }

  const Attribute<ObjectValue> reference(4, "ref", std::make_unique<ObjectValue>(plainObject("inner", UUID_B, 5)));
  std::unique_ptr<AttributeBase> copy(reference.copy(7));
  EXPECT_EQ(7, copy->getOwnerId());
  EXPECT_TRUE(copy->isXObjReference());
  const auto& inner = dynamic_cast<const ObjectValue&>(*copy->getValueBase()).getObject();
  // The copy gets the new owner 7, but the referenced object inside keeps its id 5, and its own
  // attributes keep owner 5.
  EXPECT_EQ(5, inner.id());
  EXPECT_EQ(5, inner.getAttribute("name")->getOwnerId());

  AttributeContainer::Attributes broken{{"a", nullptr}};
  EXPECT_THROW(AttributeContainer::deepCopy(4, broken), Poco::NullPointerException);
}

// An object with a text, a number, a reference to an object that refers on, and an array of
// references.
class RenderingTest : public ::testing::Test
{
protected:
  // Builds the chain top -> middle -> leaf, plus an array that refers to leaf directly.
  RenderingTest()
  {
    PlainObject leaf = plainObject("leaf", UUID_C);
    PlainObject middle = plainObject("middle", UUID_B);
    middle.getAttributeContainer().setValue("ref", ObjectValue(leaf));
    AttributeContainer& a = top.getAttributeContainer();
    a.setValue("description", Text("d"));
    a.setValue("ref", ObjectValue(middle));
    a.setValue("refs", AttributeValueArray<ObjectValue>(std::vector<ObjectValue>{ObjectValue(leaf)}));
  }

  static std::string reference(const std::string& name, const std::string& uuid)
  {
    // The reference form of an object is its id, name and uri, with uri "/svc/res/" plus the UUID;
    // keys appear in sorted order.
    return R"({"id":")" + uuid + R"(","name":")" + name + R"(","uri":"/svc/res/)" + uuid + R"("})";
  }

  std::string own() const { return R"("id":")" + UUID_A + R"(","name":"top")"; }
  std::string uri() const { return R"("uri":"/svc/res/)" + UUID_A + R"(")"; }
  std::string middleInFull() const
  {
    // middle with its attributes written out, while its own ref to leaf stays in reference form.
    return R"({"id":")" + UUID_B + R"(","name":"middle","ref":)" + reference("leaf", UUID_C) + R"(,"uri":"/svc/res/)" +
           UUID_B + R"("})";
  }

  PlainObject top = plainObject("top", UUID_A, 4);
};

TEST_F(RenderingTest, ADepthExpandsOneRingOfReferencesPerLevel)
{
  const std::string leaf = reference("leaf", UUID_C);
  const std::string middle = reference("middle", UUID_B);
  // Depth -1 gives only top's reference form. Depth 0 adds top's attributes, with every reference
  // in reference form. Depth 1 writes middle out in full, and leaf, one ring further out, stays a
  // reference.
  const std::vector<std::pair<int, std::string>> cases{
    {-1, "{" + own() + "," + uri() + "}"},
    {0, R"({"description":"d",)" + own() + R"(,"ref":)" + middle + R"(,"refs":[)" + leaf + "]," + uri() + "}"},
    {1, R"({"description":"d",)" + own() + R"(,"ref":)" + middleInFull() + R"(,"refs":[{"id":")" + UUID_C +
          R"(","name":"leaf","uri":"/svc/res/)" + UUID_C + R"("}],)" + uri() + "}"}};
  for (const auto& c : cases)
  {
    EXPECT_EQ(c.second, testing::text(top.toJSON(c.first))) << "depth " << c.first;
  }
}

TEST_F(RenderingTest, NamedAttributesAreExpandedOneLevel)
{
  // An empty list of names renders like depth 0.
  EXPECT_EQ(testing::text(top.toJSON(0)), testing::text(top.toJSON(std::vector<std::string>{})));
  // Naming "ref" expands only that attribute one level; "refs" is not named and stays in reference
  // form.
  const std::string named = testing::text(top.toJSON(std::vector<std::string>{"ref"}));
  EXPECT_EQ(R"({"description":"d",)" + own() + R"(,"ref":)" + middleInFull() + R"(,"refs":[)" +
              reference("leaf", UUID_C) + "]," + uri() + "}",
            named);
}

TEST_F(RenderingTest, TheReferenceFormNeedsTheThreeReservedAttributes)
{
  // Without a name, the reference form cannot be built, so depth -1 throws, while depth 0 just
  // writes the remaining attributes.
  top.getAttributeContainer().removeValue("name");
  try
  {
    top.toJSON(-1);
    FAIL();
  }
  catch (const Poco::InvalidAccessException& e)
  {
    EXPECT_EQ("Attribute name is not set", e.message());
  }
  EXPECT_NO_THROW(top.toJSON(0));
}

}  // namespace
}  // namespace Data
}  // namespace Zuno
