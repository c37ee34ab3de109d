/*
 * Tests the static functions of DBDataToJSONTransformator, which write services, resources and
 * XObjects into Poco JSON objects and arrays. Shared attribute definitions and the object and uuid
 * helpers build XObjects with predictable UUIDs. Each result is turned into compact text by the
 * text helpers and compared whole or in part. The expected strings list keys alphabetically. The
 * cases cover the service list and a single service's answer, how deep references are written, and
 * what is dropped or turned into null. They also cover when a whole array fails and when an
 * exception is thrown.
 */
#include "JSONDataCache/DBDataToJSONTransformator.h"

#include <sstream>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "JSONDataCache/DBData/Attribute.h"
#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/Resource.h"
#include "JSONDataCache/DBData/Service.h"
#include "JSONDataCache/DBData/XObject.h"

namespace Zuno {
namespace JSONDataCache {
namespace {

using namespace DBData;
using Poco::Dynamic::Var;

// Compact JSON of an object, so tests can compare whole answers as strings.
std::string text(const Poco::JSON::Object& object)
{
  std::ostringstream out;
  object.stringify(out);
  return out.str();
}

// Compact JSON of an array, used the same way as the object overload.
std::string text(const Poco::JSON::Array& array)
{
  std::ostringstream out;
  array.stringify(out);
  return out.str();
}

// Attributes shared by all tests; LIST and REFS take ValueVectorPtr values, and REF and REFS hold
// XObject pointers.
const Poco::SharedPtr<Attribute> ID(new Attribute("id", String, false));
const Poco::SharedPtr<Attribute> NAME(new Attribute("name", String, false));
const Poco::SharedPtr<Attribute> SPEED(new Attribute("speed", Integer, false));
const Poco::SharedPtr<Attribute> LIST(new Attribute("list", Integer, true));
const Poco::SharedPtr<Attribute> REF(new Attribute("ref", ObjectRef, false));
const Poco::SharedPtr<Attribute> REFS(new Attribute("refs", ObjectRef, true));

// An object with the UUID 0000000N-... and the given values.
Poco::SharedPtr<XObject> object(int n, std::vector<std::pair<Poco::SharedPtr<Attribute>, Var>> values)
{
  Poco::SharedPtr<XObject> result(new XObject());
  // The database id equals n, matching the digit in the UUID.
  result->setDBID(n);
  // Builds the same text as uuid(n); n must be a single digit to keep eight hex characters in the
  // first group.
  result->setId(UUID("0000000" + std::to_string(n) + "-0000-4000-8000-000000000000"));
  // Value ids start at 1 again for each object.
  std::int64_t id = 1;
  for (auto& value : values)
  {
    Poco::SharedPtr<AttributeValue> stored(new AttributeValue(n, value.first, id++));
    stored->setValue(value.second, false);
    result->getAttributeValues().push_back(stored);
  }
  return result;
}

// The UUID text of object(n), for building expected strings.
std::string uuid(int n)
{
  return "0000000" + std::to_string(n) + "-0000-4000-8000-000000000000";
}

// The reserved names are matched case-sensitively, and the empty string is not one of them.
TEST(DBDataToJSONTransformatorTest, ReservedNamesAreExact)
{
  EXPECT_TRUE(isXObjAttribute("id"));
  EXPECT_TRUE(isXObjAttribute("uri"));
  EXPECT_TRUE(isXObjAttribute("name"));
  EXPECT_FALSE(isXObjAttribute("Name"));
  EXPECT_FALSE(isXObjAttribute(""));
}

TEST(DBDataToJSONTransformatorTest, TheServiceListAndAServiceAnswerCarryTheirDescriptions)
{
  Poco::JSON::Object::Ptr empty(new Poco::JSON::Object());
  // An empty service list still produces an "ok" answer with an empty data array.
  ASSERT_TRUE(DBDataToJSONTransformator::transformServicesToJSONObject({}, empty, ""));
  EXPECT_EQ(R"({"data":[],"status":"ok"})", text(*empty));

  Poco::SharedPtr<Service> service(new Service());
  service->setName("svc");
  service->setId(UUID(uuid(1)));
  service->setDescription("d");
  service->setPort(8080);
  service->setVersions({new std::string("1.2.0")});
  service->setPrivileges({new std::string("p")});
  service->setServiceCategories({new std::string("c")});
  Poco::JSON::Object::Ptr list(new Poco::JSON::Object());
  ASSERT_TRUE(DBDataToJSONTransformator::transformServicesToJSONObject({service}, list, "/api/v1"));
  // The list entry's uri is the prefix, the service name and a trailing slash. Privileges do not
  // appear in the list entry but do appear in the service description checked below.
  EXPECT_EQ(R"({"data":[{"description":"d","id":")" + uuid(1) +
              R"(","name":"svc","port":8080,"serviceCategories":["c"],"uri":"/api/v1/svc/","versions":["1.2.0"]}],"status":"ok"})",
            text(*list));

  Poco::JSON::Object::Ptr bare(new Poco::JSON::Object());
  // With no resources and the flag false, the answer has empty data, no "service" member, but does
  // have a timestamp.
  ASSERT_TRUE(DBDataToJSONTransformator::transformToServiceQueryAnswer(*service, bare, false, ""));
  EXPECT_EQ(0u, bare->getArray("data")->size());
  EXPECT_FALSE(bare->has("service"));
  EXPECT_TRUE(bare->has("timestamp"));

  Poco::SharedPtr<Resource> resource(new Resource(*service));
  resource->setName("res");
  resource->setId(UUID(uuid(2)));
  resource->setDescription("r");
  service->addResource(resource);
  Poco::JSON::Object::Ptr answer(new Poco::JSON::Object());
  // The flag true adds the "service" description; with an empty prefix, the resource uri is
  // "/svc/res/".
  ASSERT_TRUE(DBDataToJSONTransformator::transformToServiceQueryAnswer(*service, answer, true, ""));
  EXPECT_EQ(R"([{"description":"r","id":")" + uuid(2) + R"(","name":"res","uri":"/svc/res/"}])",
            text(*answer->getArray("data")));
  EXPECT_EQ("/svc/", answer->getObject("service")->getValue<std::string>("uri"));
  EXPECT_EQ(R"(["p"])", text(*answer->getObject("service")->getArray("privileges")));
  EXPECT_EQ("ok", answer->getValue<std::string>("status"));

  // A null target object or a null service in the list throws NullPointerException instead of
  // returning false.
  EXPECT_THROW(DBDataToJSONTransformator::transformServicesToJSONObject({service}, Poco::JSON::Object::Ptr(), ""),
               Poco::NullPointerException);
  EXPECT_THROW(DBDataToJSONTransformator::transformServicesToJSONObject({Poco::SharedPtr<Service>()}, list, ""),
               Poco::NullPointerException);
}

// Objects are built leaf first, because each REF value holds a pointer to an object that must
// already exist.
TEST(DBDataToJSONTransformatorTest, ReferencesAreWrittenToTheLevelAndAsShortObjectsOneBeyond)
{
  const auto leaf = object(3, {{ID, Var(uuid(3))}, {NAME, Var("leaf")}, {SPEED, Var(Poco::Int64(3))}});
  const auto middle = object(2, {{NAME, Var("middle")}, {SPEED, Var(Poco::Int64(2))}, {REF, Var(leaf)}});
  const auto top = object(1, {{SPEED, Var(Poco::Int64(1))}, {REF, Var(middle)}});

  Poco::JSON::Object atZero;
  // At depth 0, the top object's own values are written, and its reference becomes a short object
  // with only id and name. Middle's speed and its own reference are left out.
  ASSERT_TRUE(DBDataToJSONTransformator::transformXObjectToJSONObject(*top, atZero, 0));
  EXPECT_EQ(R"({"id":")" + uuid(1) + R"(","ref":{"id":")" + uuid(2) + R"(","name":"middle"},"speed":1})", text(atZero));

  Poco::JSON::Object atOne;
  // At depth 1, middle is written in full, and its reference to leaf becomes the short object one
  // level further down.
  ASSERT_TRUE(DBDataToJSONTransformator::transformXObjectToJSONObject(*top, atOne, 1));
  EXPECT_EQ(R"({"id":")" + uuid(1) + R"(","ref":{"id":")" + uuid(2) + R"(","name":"middle","ref":{"id":")" + uuid(3) +
              R"(","name":"leaf"},"speed":2},"speed":1})",
            text(atOne));

  Poco::JSON::Object negative;
  // A negative depth still writes the object's own values; leaf's ID value equals its UUID, so
  // "id" appears once.
  ASSERT_TRUE(DBDataToJSONTransformator::transformXObjectToJSONObject(*leaf, negative, -1));
  EXPECT_EQ(R"({"id":")" + uuid(3) + R"(","name":"leaf"})", text(negative));
}

TEST(DBDataToJSONTransformatorTest, ArraysWithoutWrittenItemsAreNullAndUnwritableReferencesAreDropped)
{
  const auto noValues = object(4, {});
  const auto leaf = object(3, {{NAME, Var("leaf")}});
  // LIST holds only empty Vars, REFS holds an object without values plus leaf, and REF holds a
  // null pointer.
  const auto holder =
    object(1, {{LIST, Var(ValueVectorPtr(new ValueVector{Var(), Var()}))},
               {REFS, Var(ValueVectorPtr(new ValueVector{Var(noValues), Var(leaf)}))},
               {REF, Var(Poco::SharedPtr<XObject>())}});
  Poco::JSON::Object written;
  ASSERT_TRUE(DBDataToJSONTransformator::transformXObjectToJSONObject(*holder, written, 0));
  // An array with no written items becomes null. The valueless object is dropped from REFS, and
  // the null REF leaves no key at all.
  EXPECT_EQ(R"({"id":")" + uuid(1) + R"(","list":null,"refs":[{"id":")" + uuid(3) + R"(","name":"leaf"}]})",
            text(written));
}

TEST(DBDataToJSONTransformatorTest, AnObjectWithoutValuesFailsTheWholeArray)
{
  Poco::JSON::Array target;
  // An empty input returns true and leaves any items already in the target, as the second call
  // shows.
  ASSERT_TRUE(DBDataToJSONTransformator::transformXObjectsToJSONArray({}, target, 0));
  target.add(1);
  ASSERT_TRUE(DBDataToJSONTransformator::transformXObjectsToJSONArray({}, target, 0));
  EXPECT_EQ(1u, target.size());

  const auto good = object(1, {{SPEED, Var(Poco::Int64(1))}});
  // A null entry among good objects does not make the call fail.
  ASSERT_TRUE(DBDataToJSONTransformator::transformXObjectsToJSONArray({good, Poco::SharedPtr<XObject>(), good}, target, 0));
  EXPECT_EQ(3u, target.size());
  // A single object without values makes the whole call return false and leaves the target empty.
  EXPECT_FALSE(DBDataToJSONTransformator::transformXObjectsToJSONArray({good, object(2, {})}, target, 0));
  EXPECT_EQ(0u, target.size());
}

TEST(DBDataToJSONTransformatorTest, AnIdThatIsNotTheUuidIsACorruptDatabase)
{
  // The ID value names object 2, while the object's own UUID is object 1.
  const auto corrupt = object(1, {{ID, Var(uuid(2))}});
  Poco::JSON::Object target;
  try
  {
    DBDataToJSONTransformator::transformXObjectToJSONObject(*corrupt, target, 0);
    FAIL();
  }
  catch (const Poco::BugcheckException& e)
  {
    EXPECT_NE(std::string::npos, e.message().find("Corrupt XObject in Database. UUID mismatch!"));
  }
  // A list attribute holding a plain int instead of a ValueVectorPtr throws BadCastException.
  EXPECT_THROW(DBDataToJSONTransformator::transformXObjectToJSONObject(*object(1, {{LIST, Var(5)}}), target, 0),
               Poco::BadCastException);
}

}  // namespace
}  // namespace JSONDataCache
}  // namespace Zuno
