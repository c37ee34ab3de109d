/*
 * Tests the attribute value classes. It checks how values compare within and across kinds, that
 * setValue accepts only its own class, and that an ObjectValue holds a deep copy. It also checks
 * the flags, dynamic and JSON forms each kind reports. The compare table builds both values
 * through factories each time and checks every case both ways round.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <gtest/gtest.h>

#include "Data/AttributeValueArray.h"
#include "DataTestObjects.h"

namespace Zuno {
namespace Data {
namespace {

using testing::plainObject;
using testing::Text;
using testing::UUID_A;
using testing::UUID_B;
using ValuePtr = std::shared_ptr<AttributeValueBase>;
using Make = std::function<ValuePtr()>;
using Uuid = AttributeValueStringable<Poco::UUID>;
using Uri = AttributeValueStringable<Poco::URI>;
using IntegerArray = AttributeValueArray<AttributeValueInteger>;


// Values are made inside the test, not while the table is built at start-up, because data
// objects need the key texts of the library.
template <typename V, typename A>
Make make(A argument)
{
  // Captures the argument by value and makes a fresh value on each call, so every compare gets its
  // own objects.
  return [argument] { return ValuePtr(new V(argument)); };
}

Make integers(std::vector<long> items)
{
  return [items] { return ValuePtr(new IntegerArray(items)); };
}

Make object(std::string name, std::string uuid)
{
  return [name, uuid] { return ValuePtr(new ObjectValue(plainObject(name, uuid))); };
}

// expected is the result of first compared with second: -1, 0 or 1.
struct CompareCase
{
  std::string label;
  Make first;
  Make second;
  int expected;
};

void PrintTo(const CompareCase& c, std::ostream* out)
{
  *out << c.label;
}

class ValueCompareTest : public ::testing::TestWithParam<CompareCase>
{
};

TEST_P(ValueCompareTest, OrdersWithinAKindByItsRuleAndAcrossKindsByText)
{
  const CompareCase& c = GetParam();
  EXPECT_EQ(c.expected, c.first()->compare(*c.second()));
  // Swapping the operands must negate the result, so each case also checks that compare is
  // antisymmetric.
  EXPECT_EQ(-c.expected, c.second()->compare(*c.first()));
}

const double NOT_A_NUMBER = std::nan("");

INSTANTIATE_TEST_SUITE_P(
  Cases, ValueCompareTest,
  ::testing::Values(
    CompareCase{"text prefix first", make<Text>(std::string("ab")), make<Text>(std::string("abc")), -1},
    CompareCase{"equal texts", make<Text>(std::string("ab")), make<Text>(std::string("ab")), 0},
    CompareCase{"first byte decides", make<Text>(std::string("b")), make<Text>(std::string("abc")), 1},
    CompareCase{"uri query ignored", make<Uri>(Poco::URI("/a/b?x=1")), make<Uri>(Poco::URI("/a/b?x=2")), 0},
    CompareCase{"uri host ignored", make<Uri>(Poco::URI("http://one/a")), make<Uri>(Poco::URI("http://two/a")), 0},
    CompareCase{"uri by path", make<Uri>(Poco::URI("http://z/a")), make<Uri>(Poco::URI("http://a/b")), -1},
    CompareCase{"uuid order", make<Uuid>(Poco::UUID(UUID_A)), make<Uuid>(Poco::UUID(UUID_B)), -1},
    CompareCase{"nan with a number", make<AttributeValueNumber>(NOT_A_NUMBER), make<AttributeValueNumber>(1.0), 0},
    CompareCase{"nan with nan", make<AttributeValueNumber>(NOT_A_NUMBER), make<AttributeValueNumber>(NOT_A_NUMBER), 0},
    CompareCase{"unsigned order", make<AttributeValueIntegerUnsigned>(std::numeric_limits<unsigned long>::max()),
                make<AttributeValueIntegerUnsigned>(1UL), 1},
    CompareCase{"signed order", make<AttributeValueInteger>(-1L), make<AttributeValueInteger>(1L), -1},
    CompareCase{"false before true", make<AttributeValueBoolean>(false), make<AttributeValueBoolean>(true), -1},
    CompareCase{"across kinds by text", make<AttributeValueInteger>(10L), make<AttributeValueIntegerUnsigned>(9UL), -1},
    CompareCase{"boolean and its text", make<AttributeValueBoolean>(true), make<Text>(std::string("true")), 0},
    CompareCase{"shorter array first", integers({1, 2}), integers({1, 2, 3}), -1},
    CompareCase{"arrays by element", integers({2}), integers({1, 5}), 1},
    CompareCase{"empty arrays", integers({}), integers({}), 0},
    CompareCase{"objects by name", object("b", UUID_A), object("c", UUID_A), -1},
    CompareCase{"objects of one name by uuid", object("b", UUID_B), object("b", UUID_A), 1}));

TEST(ValueCompareTest, AnObjectHasNoTextToCompareWithAnotherKind)
{
  const ObjectValue value(plainObject("b", UUID_A));
  // An object value has no text form, so comparing it with another kind throws instead of
  // comparing texts.
  EXPECT_THROW(value.compare(Text("b")), Poco::BadCastException);
}

TEST(ValueSetTest, TakesOverOnlyAValueOfItsOwnClass)
{
  AttributeValueInteger integer(5L);
  // A value of another class is refused with false, and the old value stays.
  EXPECT_FALSE(integer.setValue(AttributeValueNumber(7.0)));
  EXPECT_EQ(5, integer.value());

  Text text("old");
  EXPECT_TRUE(text.setValue(Text("new")));
  EXPECT_EQ("new", text.value());

  IntegerArray array(std::vector<long>{1});
  EXPECT_FALSE(array.setValue(AttributeValueInteger(1L)));
  EXPECT_TRUE(array.setValue(IntegerArray(std::vector<long>{3, 4})));
  EXPECT_EQ(2u, array.size());
}

TEST(ValueSetTest, AnObjectValueTakesADeepCopy)
{
  testing::PlainObject source = plainObject("source", UUID_A, 7);
  ObjectValue held(plainObject("held", UUID_B, 8));
  ASSERT_TRUE(held.setValue(ObjectValue(source)));
  // The held object takes on the source's id 7 rather than keeping 8.
  EXPECT_EQ(7, held.getObject().id());

  // Renaming the source afterwards does not reach the held copy.
  source.getAttributeContainer().setValue(XObjectBase::KEY_NAME, Text("renamed"));
  EXPECT_EQ("source", held.getObject().getName());
  EXPECT_EQ(3u, held.size());
}

TEST(ValueFormTest, KindsAnswerTheirFlagsDynamicValuesAndJson)
{
  const Uuid uuid{Poco::UUID(UUID_A)};
  EXPECT_EQ(UUID_A, uuid.asGeneric().extract<std::string>());
  // A UUID's dynamic and JSON forms are both its text.
  EXPECT_EQ(UUID_A, uuid.toJSON(0).extract<std::string>());
  EXPECT_EQ(typeid(Poco::UUID), uuid.type());
  EXPECT_FALSE(uuid.isArray());

  const AttributeValueArray<Uuid> uuids(std::vector<Uuid>{uuid});
  // The array's dynamic form holds each UUID itself, not its text.
  const auto generic = uuids.asGeneric().extract<std::vector<Poco::Dynamic::Var>>();
  ASSERT_EQ(1u, generic.size());
  EXPECT_EQ(Poco::UUID(UUID_A), generic[0].extract<Poco::UUID>());
  EXPECT_TRUE(uuids.isArray());
  EXPECT_FALSE(uuids.isXObjReference());

  const AttributeValueArray<ObjectValue> objects(std::vector<ObjectValue>{ObjectValue(plainObject("o", UUID_A))});
  EXPECT_TRUE(objects.isXObjReference());
  EXPECT_TRUE(ObjectValue(plainObject("o", UUID_A)).isXObjReference());

  const IntegerArray empty(std::vector<long>{});
  EXPECT_EQ(0u, empty.size());
  EXPECT_TRUE(empty.getValueArray().empty());
  // An empty array still renders as a JSON array, with size 0.
  EXPECT_EQ(0u, empty.toJSON(0).extract<Poco::JSON::Array::Ptr>()->size());

  const TextArrayValue texts(std::vector<std::string>{"a", "b"});
  const auto elements = texts.getValueArray();
  ASSERT_EQ(2u, elements.size());
  EXPECT_EQ("b", dynamic_cast<const Text&>(*elements[1]).value());
}

TEST(ValueFormTest, AnObjectValueRendersItsReferenceBelowDepthZeroAndItsAttributesAbove)
{
  testing::PlainObject inner = plainObject("inner", UUID_B);
  testing::PlainObject outer = plainObject("outer", UUID_A);
  outer.getAttributeContainer().setValue("speed", AttributeValueInteger(3L));
  outer.getAttributeContainer().setValue("ref", ObjectValue(inner));
  const ObjectValue value(outer);

  // At depth -1 only id, name and uri are written; "speed" and "ref" are left out.
  EXPECT_EQ(R"({"id":")" + UUID_A + R"(","name":"outer","uri":"/svc/res/)" + UUID_A + R"("})",
            testing::text(value.toJSON(-1).extract<Poco::JSON::Object::Ptr>()));
  // At depth 0 every attribute is written, while the inner object stays in reference form.
  EXPECT_EQ(R"({"id":")" + UUID_A + R"(","name":"outer","ref":{"id":")" + UUID_B + R"(","name":"inner","uri":"/svc/res/)" +
              UUID_B + R"("},"speed":3,"uri":"/svc/res/)" + UUID_A + R"("})",
            testing::text(value.toJSON(0).extract<Poco::JSON::Object::Ptr>()));
}

}  // namespace
}  // namespace Data
}  // namespace Zuno
