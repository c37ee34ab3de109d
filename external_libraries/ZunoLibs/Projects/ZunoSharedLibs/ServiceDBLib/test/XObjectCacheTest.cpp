/*
 * Tests XObjectCache, a store of objects reachable by database id, by UUID and by UUID text, and
 * the XObject value accessors it relies on. The fixture builds objects carrying one "speed" value,
 * so each test can trace copies and writes through a known number. The tests cover how ids are
 * handed out, which insertions are refused, how strictly UUID text must match, when the store
 * hands out copies and when the stored object itself, writing values by value id, and removal.
 */
#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "JSONDataCache/DBData/Attribute.h"
#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/XObject.h"
#include "JSONDataCache/DBData/XObjectCache.h"
#include "Logging/testing/LogRecorder.h"
#include "ElementUuid.h"

namespace Zuno {
namespace DBData {
namespace {

using Poco::Dynamic::Var;


class XObjectCacheTest : public ::testing::Test
{
protected:
  // Without generateId the object has no UUID, which the store refuses to insert.
  XObject object(std::int64_t id, bool generateId = true)
  {
    XObject result;
    result.setDBID(id);
    result.setName("obj" + std::to_string(id));
    if (generateId)
    {
      result.generateId();
    }
    // The value's id is ten times the object's and its value equals the object's id: object 1
    // carries value id 10 holding 1.
    auto value = Poco::SharedPtr<AttributeValue>(new AttributeValue(id, speed, id * 10));
    value->setValue(Var(id));
    result.getAttributeValues().push_back(value);
    return result;
  }

  Poco::SharedPtr<Attribute> speed{new Attribute("speed", Integer, false)};
  XObjectCache cache;
};

TEST_F(XObjectCacheTest, IdsAreAllocatedUpwardsAndUsedOnlyOnInsertion)
{
  // Asking does not reserve an id: two calls in a row both give 1.
  EXPECT_EQ(1, cache.getNextId());
  EXPECT_EQ(1, cache.getNextId());
  ASSERT_TRUE(cache.insertObject(object(1)));
  // The next id follows the highest inserted id, so after inserting 1 it is 2.
  EXPECT_EQ(2, cache.getNextId());
  ASSERT_TRUE(cache.insertObject(object(2)));
  ASSERT_TRUE(cache.insertObject(object(3)));
  EXPECT_EQ(4, cache.getNextId());
  cache.removeObject(std::int64_t(2));
  // Removing id 2 does not lower the counter, and neither does clear: it stays at 4.
  EXPECT_EQ(4, cache.getNextId());
  cache.clear();
  EXPECT_FALSE(cache.exists(std::int64_t(1)));
  EXPECT_EQ(4, cache.getNextId());
}

TEST_F(XObjectCacheTest, InsertionRefusesMissingAndTakenIdentities)
{
  const XObject first = object(1);
  // Refused: a negative id, then an object without a UUID.
  EXPECT_FALSE(cache.insertObject(object(-1)));
  EXPECT_FALSE(cache.insertObject(object(5, false)));
  ASSERT_TRUE(cache.insertObject(first));
  // A taken database id is refused, and so is a free id carrying a taken UUID.
  EXPECT_FALSE(cache.insertObject(object(1)));
  XObject sameUuid = object(2);
  sameUuid.setId(first.getId());
  EXPECT_FALSE(cache.insertObject(sameUuid));

  EXPECT_TRUE(cache.exists(std::int64_t(1)));
  EXPECT_TRUE(cache.exists(static_cast<const Poco::UUID&>(first.getId())));
  EXPECT_TRUE(cache.exists(first.getUUID()));
  // Text that is not a UUID is simply not found; it does not throw.
  EXPECT_FALSE(cache.exists(std::string("no uuid")));
  EXPECT_FALSE(cache.exists(std::int64_t(2)));
}

TEST_F(XObjectCacheTest, AUuidTextWithAnythingAfterItNamesNoObject)
{
  const XObject stored = object(1);
  ASSERT_TRUE(cache.insertObject(stored));
  const std::string uuid = stored.getUUID();
  std::string withoutHyphens = uuid;
  withoutHyphens.erase(std::remove(withoutHyphens.begin(), withoutHyphens.end(), '-'), withoutHyphens.end());
  // A UUID written without hyphens still finds the object.
  EXPECT_TRUE(cache.exists(withoutHyphens));

  // Anything appended after a complete UUID, even more hex digits, makes the text name no object
  // for exists and both forms of get.
  for (const std::string& text : {uuid + "x", uuid + "/", uuid + "0000", withoutHyphens + "0"})
  {
    XObject out;
    EXPECT_FALSE(cache.exists(text)) << text;
    EXPECT_TRUE(cache.get(text).isNull()) << text;
    EXPECT_FALSE(cache.get(text, out, true)) << text;
  }
}

TEST_F(XObjectCacheTest, TheStoreHoldsCopiesAndHandsOutCopiesOrTheStoredObject)
{
  XObject original = object(1);
  ASSERT_TRUE(cache.insertObject(original));
  // Changing the caller's object after insertion leaves the stored copy at 1.
  original.getAttributeValues()[0]->setValue(Var(99));

  XObject bare;
  // With false, get fills the object's identity and value entries but leaves every value empty.
  ASSERT_TRUE(cache.get(1, bare, false));
  EXPECT_EQ(1, bare.getDBID());
  EXPECT_EQ("obj1", bare.getName());
  EXPECT_EQ(original.getUUID(), bare.getUUID());
  ASSERT_EQ(1u, bare.getAttributeValues().size());
  EXPECT_EQ(10, bare.getAttributeValues()[0]->getDBID());
  EXPECT_TRUE(bare.getAttributeValues()[0]->getValue().isEmpty());

  XObject full;
  full.setDBID(77);
  // With true, the values are copied as well, and the target's own id 77 is overwritten with the
  // stored 1.
  ASSERT_TRUE(cache.get(original.getUUID(), full, true));
  EXPECT_EQ(1, full.getDBID());
  EXPECT_EQ(1, full.getValue("speed")->getValue().extract<Poco::Int64>());
  full.getValue("speed")->setValue(Var(5));
  // Writing 5 to the copy leaves the store at 1.
  EXPECT_EQ(1, cache.get(1)->getValue("speed")->getValue().extract<Poco::Int64>());

  // The pointer form of get returns the stored object itself, so writing 6 through it changes what
  // later reads see.
  cache.get(original.getUUID())->getValue("speed")->setValue(Var(6));
  EXPECT_EQ(6, cache.get(1)->getValue("speed")->getValue().extract<Poco::Int64>());

  XObject untouched;
  untouched.setName("mine");
  // A failed get leaves the target as it was, keeping the name "mine".
  EXPECT_FALSE(cache.get(2, untouched, true));
  EXPECT_FALSE(cache.get(std::string("nope"), untouched, true));
  EXPECT_EQ("mine", untouched.getName());
  EXPECT_TRUE(cache.get(std::string("nope")).isNull());
}

TEST_F(XObjectCacheTest, ValuesAreWrittenByValueIdWithoutChecks)
{
  ASSERT_TRUE(cache.insertObject(object(1)));
  // The value is found by object id 1 and value id 10 and is written without a type check, so text
  // lands in an integer attribute.
  EXPECT_TRUE(cache.updateValue(1, 10, Var("not a number")));
  EXPECT_EQ("not a number", cache.get(1)->getValue("speed")->getValue().extract<std::string>());
  EXPECT_FALSE(cache.updateValue(2, 10, Var(1)));
  // A wrong object id or a wrong value id writes nothing and gives false.
  EXPECT_FALSE(cache.updateValue(1, 11, Var(1)));
  // Removing a value empties it; the entry stays, so speed is still found.
  EXPECT_TRUE(cache.removeValue(1, 10));
  EXPECT_TRUE(cache.get(1)->getValue("speed")->getValue().isEmpty());
}

TEST_F(XObjectCacheTest, ObjectsAreRemovedByIdUuidOrText)
{
  const XObject first = object(1);
  const XObject second = object(2);
  ASSERT_TRUE(cache.insertObject(first));
  ASSERT_TRUE(cache.insertObject(second));
  // Text that is not a UUID removes nothing and does not throw.
  cache.removeObject(std::string("no uuid"));
  cache.removeObject(first.getUUID());
  EXPECT_FALSE(cache.exists(std::int64_t(1)));
  EXPECT_FALSE(cache.exists(first.getUUID()));
  cache.removeObject(static_cast<const Poco::UUID&>(second.getId()));
  EXPECT_FALSE(cache.exists(std::int64_t(2)));
  // The fixed status body a successful request can answer with.
  EXPECT_EQ("{ \"status\" : \"ok\" }", XObjectCache::STATUS_OK_TEXT);
}

TEST(XObjectTest, ValuesAreFoundByNameAndClearedNotRemoved)
{
  Poco::SharedPtr<Attribute> a(new Attribute("a", Integer, false));
  XObject object;
  // A null entry sits first and two values share the name "a"; getValue skips the null and returns
  // the first match, value id 1.
  object.getAttributeValues() = {Poco::SharedPtr<AttributeValue>(), new AttributeValue(1, a, 1),
                                 new AttributeValue(1, a, 2)};
  object.getAttributeValues()[1]->setValue(Var(1));
  object.getAttributeValues()[2]->setValue(Var(2));
  EXPECT_EQ(1, object.getValue("a")->getDBID());
  EXPECT_TRUE(object.getValue("b").isNull());
  object.removeValue("a");
  // removeValue keeps all three entries; the later "a" value is empty afterwards.
  EXPECT_EQ(3u, object.getAttributeValues().size());
  EXPECT_TRUE(object.getAttributeValues()[2]->getValue().isEmpty());

  XObject other;
  other.setName("other");
  // swap exchanges the whole objects, names and value lists alike.
  other.swap(object);
  EXPECT_EQ("other", object.getName());
  EXPECT_EQ(3u, other.getAttributeValues().size());
}

TEST(StoredReferenceTest, AStoredObjectIsReferencedByItsUri)
{
  testing::LogRecorder log;
  Poco::SharedPtr<XObject> stored(new XObject());
  Var withoutUri(stored);
  try
  {
    // An object reference is converted through its "uri" value; without one the conversion throws
    // with this message.
    Attribute::convertToObjectRef(withoutUri);
    FAIL();
  }
  catch (const Poco::RuntimeException& e)
  {
    EXPECT_EQ("Attribute::setValue trying to set object reference type without 'uri' attribute", e.message());
  }
  Var nullObject(Poco::SharedPtr<XObject>{});
  // A null object pointer also throws.
  EXPECT_THROW(Attribute::convertToObjectRef(nullObject), Poco::RuntimeException);

  Poco::SharedPtr<AttributeValue> uri(new AttributeValue(1, new Attribute("uri", String, false), 1));
  uri->setValue(Var("/svc/res/" + UUID_TEXT));
  stored->getAttributeValues().push_back(uri);
  Var reference(stored);
  // The Var's content is replaced by a Poco::URI built from the stored uri text.
  Attribute::convertToObjectRef(reference);
  EXPECT_EQ(Poco::URI("/svc/res/" + UUID_TEXT), reference.extract<Poco::URI>());
}

}  // namespace
}  // namespace DBData
}  // namespace Zuno
