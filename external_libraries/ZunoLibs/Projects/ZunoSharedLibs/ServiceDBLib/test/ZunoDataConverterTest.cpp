/*
 * Tests ZunoDataConverter, which turns stored values and objects of the fixture's "things" schema
 * into the Data library's attribute and generic object classes. The fixture inserts one object and
 * selects a copy of it; each test changes a value on that copy only and then converts it. The
 * tests show how the attribute type and, for text, the attribute name choose the value class, that
 * a scalar which does not convert gives null while a bad array item throws, how a whole object and
 * its references convert, which mismatches throw, and how a reference sent by a client becomes a
 * short object.
 */
#include "JSONDataCache/DBData/ZunoDataConverter.h"

#include <memory>
#include <string>
#include <typeinfo>

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/URI.h>
#include <Poco/UUID.h>
#include <Poco/UUIDGenerator.h>
#include <gtest/gtest.h>

#include "Data/Attribute.h"
#include "Data/AttributeValueArray.h"
#include "Data/GenericObject.h"
#include "MappingTestFixture.h"

namespace Zuno {
namespace DBData {
namespace {

using Data::AttributeBase;
using GenericXObject = Data::GenericObject<Data::XObjectBase>;
using Poco::Dynamic::Var;

// Converts values of a stored object of "things" (the fixture's schema).
class ZunoDataConverterTest : public testing::MappingTestFixture
{
protected:
  // uuid is declared before object, so the insertion finishes before the first selection fills the
  // copy.
  ZunoDataConverterTest() : uuid(insert()) { reselect(); }

  // Refreshes the copy from the cache at selection level 0, discarding changes made by an earlier
  // convert.
  void reselect() { ASSERT_TRUE(cache.selectXObjectByUUID("svc", "things", uuid, object, 0, false)); }

  // The attribute of the value as the converter makes it, with the stored value replaced.
  std::unique_ptr<AttributeBase> convert(const std::string& name, const Var& value)
  {
    AttributeValue& held = *object.getValue(name);
    // The new value goes on the selected copy only; the cache keeps what it stored.
    held.setValue(value, false);
    // The converter returns a raw pointer that the caller owns; it is wrapped here so every case
    // frees it.
    return std::unique_ptr<AttributeBase>(ZunoDataConverter::createAttribute(object.getDBID(), held));
  }

  const std::string uuid;
  XObject object;
};

TEST_F(ZunoDataConverterTest, TheValueClassFollowsTheTypeAndForTextTheName)
{
  const std::string text = Poco::UUIDGenerator::defaultGenerator().createRandom().toString();
  const auto id = convert("id", Var(text));
  ASSERT_NE(nullptr, id);
  // Text in the attribute named "id" becomes a Poco::UUID, and the owner id is the object's
  // database id.
  EXPECT_EQ(typeid(Poco::UUID), id->type());
  EXPECT_EQ(object.getDBID(), id->getOwnerId());
  // The same text under another text attribute stays a std::string, while "uri" becomes a
  // Poco::URI.
  EXPECT_EQ(typeid(std::string), convert("label", Var(text))->type());
  EXPECT_EQ(typeid(Poco::URI), convert("uri", Var("/svc/things/" + uuid))->type());

  struct Case
  {
    const char* name;
    Var value;
    const std::type_info& held;
    std::string json;
  };
  // Each value is converted to its attribute's type, so the text "42" stored for integer speed
  // becomes long 42.
  const std::vector<Case> cases{{"speed", Var(std::string("42")), typeid(long), "42"},
                                {"level", Var(1.5), typeid(double), "1.5"},
                                {"flag", Var(true), typeid(bool), "true"},
                                {"count", Var(Poco::UInt64(7)), typeid(unsigned long), "7"}};
  for (const auto& c : cases)
  {
    const auto attribute = convert(c.name, c.value);
    ASSERT_NE(nullptr, attribute) << c.name;
    EXPECT_EQ(c.held, attribute->type()) << c.name;
    EXPECT_EQ(c.json, testing::jsonText(attribute->getValueBase()->toJSON(0))) << c.name;
  }
  // An empty value gives no attribute at all.
  EXPECT_EQ(nullptr, convert("label", Var()));
}

TEST_F(ZunoDataConverterTest, AScalarThatDoesNotConvertGivesNothingAnArrayItemRaises)
{
  // A scalar that does not convert gives null rather than throwing, both for an integer and for
  // the UUID attribute.
  EXPECT_EQ(nullptr, convert("speed", Var(std::string("fast"))));
  EXPECT_EQ(nullptr, convert("id", Var(std::string("no uuid"))));
  // The array's own class is the array of its element class.
  object.getValue("tags")->setValue(Var(ValueVectorPtr(new ValueVector{Var(std::string("a")), Var(3)})), false);
  std::unique_ptr<AttributeBase> tags(ZunoDataConverter::createAttribute(1, *object.getValue("tags")));
  ASSERT_NE(nullptr, tags);
  EXPECT_TRUE(tags->isArray());
  // Items of a text array are converted one by one, so the integer 3 is written as "3".
  EXPECT_EQ("[\"a\",\"3\"]", testing::jsonText(tags->getValueBase()->toJSON(0)));

  AttributeValue integers(1, new Attribute("list", Integer, true), 1);
  integers.setValue(Var(ValueVectorPtr(new ValueVector{Var(1), Var(std::string("x"))})), false);
  // One item that does not convert makes the whole array throw.
  EXPECT_THROW(ZunoDataConverter::createAttribute(1, integers), Poco::Exception);
  integers.getValue() = ValueVectorPtr();
  // A null vector pointer gives no attribute instead of an empty array.
  EXPECT_EQ(nullptr, ZunoDataConverter::createAttribute(1, integers));
}

TEST_F(ZunoDataConverterTest, AStoredObjectBecomesAWholeGenericObject)
{
  const std::string target = insert();
  // ref points at a second stored object, so the conversion has a reference to follow.
  store(uuid, R"({"name": "n", "speed": 3, "tags": ["a"], "ref": "/svc/things/)" + target + R"("})");
  reselect();
  const GenericXObject converted = ZunoDataConverter::createXObjectGeneric(object);
  EXPECT_EQ(object.getDBID(), converted.id());
  EXPECT_EQ("n", converted.getName());
  EXPECT_EQ(uuid, converted.getId().toString());
  EXPECT_EQ("/svc/things/" + uuid, converted.getUri().toString());
  EXPECT_EQ("[\"a\"]", testing::jsonText(converted.getValue("tags")->toJSON(0)));
  // The reference is the referenced object, as far as the selection went (level -1 there).
  const auto& reference = dynamic_cast<const Data::ObjectValue&>(*converted.getValue("ref")).getObject();
  EXPECT_EQ(target, reference.getId().toString());
  // The referenced object holds only the 3 values the selection brought along.
  EXPECT_EQ(3u, reference.size());
  // label was never stored, so the converted object has no value for it.
  EXPECT_FALSE(converted.hasValue("label"));
}

TEST_F(ZunoDataConverterTest, AnObjectThatDoesNotConvertWhollyRaises)
{
  // Restores the stored values, changes one, clears the log and returns the DataException's
  // message, or "no exception" when nothing was thrown.
  const auto raises = [this](const std::string& name, const Var& value) {
    reselect();
    object.getValue(name)->setValue(value, false);
    log.clear();
    try
    {
      ZunoDataConverter::createXObjectGeneric(object);
    }
    catch (const Poco::DataException& e)
    {
      return e.message();
    }
    return std::string("no exception");
  };
  // A uri naming another object's UUID conflicts with the object's own UUID.
  EXPECT_EQ("Invalid XObject - URI and UUID mismatch", raises("uri", Var("/svc/things/" + insert())));
  // A single value that does not convert raises without a line, an array item with one.
  EXPECT_EQ("Failed to convert XObject attribute speed", raises("speed", Var(std::string("fast"))));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ("Failed to convert XObject attribute marks",
            raises("marks", Var(ValueVectorPtr(new ValueVector{Var(std::string("x"))}))));
  ASSERT_EQ(1u, log.lines().size());
  // The one logged line starts with the error prefix and names the attribute.
  EXPECT_EQ(0u, log.lines()[0].find("Error: Failed to convert XObject attribute marks: "));
}

TEST_F(ZunoDataConverterTest, AClientReferenceBecomesAShortObjectWithoutId)
{
  Poco::JSON::Object::Ptr reference(new Poco::JSON::Object());
  reference->set("name", "other");
  reference->set("uri", "/api/v1/svc/things/" + uuid);
  const auto fromJson = ZunoDataConverter::extractValue<GenericXObject>(Var(reference));
  // A reference sent by a client has no database id, so the id is -1; the UUID is taken from the
  // uri.
  EXPECT_EQ(-1, fromJson.id());
  EXPECT_EQ("other", fromJson.getName());
  EXPECT_EQ(uuid, fromJson.getId().toString());
  EXPECT_EQ(3u, fromJson.size());

  const auto fromText = ZunoDataConverter::extractValue<GenericXObject>(Var("/svc/things/" + uuid));
  // A bare uri text gives an object with an empty name.
  EXPECT_EQ("", fromText.getName());
  EXPECT_EQ("/svc/things/" + uuid, fromText.getUri().toString());

  // An empty value is not an argument the converter accepts, while null object and JSON pointers
  // throw a null-pointer error.
  EXPECT_THROW(ZunoDataConverter::extractValue<GenericXObject>(Var()), Poco::InvalidArgumentException);
  EXPECT_THROW(ZunoDataConverter::extractValue<GenericXObject>(Var(Poco::SharedPtr<XObject>())),
               Poco::NullPointerException);
  EXPECT_THROW(ZunoDataConverter::extractValue<GenericXObject>(Var(Poco::JSON::Object::Ptr())),
               Poco::NullPointerException);
}

}  // namespace
}  // namespace DBData
}  // namespace Zuno
