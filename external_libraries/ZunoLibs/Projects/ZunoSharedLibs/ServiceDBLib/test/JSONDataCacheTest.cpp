/*
 * Tests the in-memory JSONDataCache against a fixture service "svc" that holds the resources "res"
 * and "other". The tests cover insertion, selection with reference expansion, lookups by attribute
 * value, scalar and array writes, deletion and service maintenance. Each test drives the cache
 * only through its public calls. It then checks the result three ways: through a fresh selection,
 * through the attribute indexes via the indexed helper, and through the lines the LogRecorder
 * captured. Object DBIDs start at 1 and rise with each insertion in a fresh fixture, so tests
 * compare against literal ids such as 1, 3 or 5.
 */
#include "JSONDataCache/JSONDataCache.h"

#include <functional>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "JSONDataCache/DBData/Attribute.h"
#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/Element.h"
#include "JSONDataCache/DBData/IAttributeIndex.h"
#include "JSONDataCache/DBData/Resource.h"
#include "JSONDataCache/DBData/Service.h"
#include "JSONDataCache/DBData/XObject.h"
#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace JSONDataCache {
namespace {

using namespace DBData;
// Zuno::Service is a namespace as well.
using DBData::Service;
using Poco::Dynamic::Var;

// A service "svc" with the resources "res" (element "thing") and "other" (element "plain").
class JSONDataCacheTest : public ::testing::Test
{
protected:
  // Builds one service with two resources and registers it under "svc". Because this runs after
  // the cache was constructed, the cache must be reading this same map rather than a snapshot of
  // it.
  JSONDataCacheTest()
  {
    Poco::SharedPtr<Service> service(new Service());
    service->setName("svc");
    // The "res" element gets DBID 1 and the only array and ObjectRef attributes, which the
    // reference and array tests rely on.
    addResource(*service, "res", 1,
                {{"id", String, false},
                 {"name", String, false},
                 {"uri", String, false},
                 {"speed", Integer, false},
                 {"list", Integer, true},
                 {"ref", ObjectRef, false},
                 {"refs", ObjectRef, true}});
    // "other" gets DBID 2 and carries only the identity attributes id, name and uri.
    addResource(*service, "other", 2, {{"id", String, false}, {"name", String, false}, {"uri", String, false}});
    services["svc"] = service;
  }

  // Describes one attribute to create: its name, value type and whether it holds an array.
  struct Definition
  {
    const char* name;
    AttributeType type;
    bool isArray;
  };

  // Wraps a single Element in a new Resource and adds it to the service. The element is named
  // "thing" only for a resource called "res" and "plain" for any other, including the "r" built in
  // the first test. Attributes are keyed by name in Element::Attributes, so the definition order
  // does not matter.
  static void addResource(Service& service, const std::string& name, std::int64_t id,
                          std::vector<Definition> definitions)
  {
    Poco::SharedPtr<Resource> resource(new Resource(service));
    resource->setName(name);
    Poco::SharedPtr<Element> element(new Element(*resource));
    element->setDBID(id);
    element->setName(name == "res" ? "thing" : "plain");
    Element::Attributes attributes;
    for (const auto& d : definitions)
    {
      attributes[d.name] = new Attribute(d.name, d.type, d.isArray);
    }
    element->setAttributes(std::move(attributes));
    resource->setElement(element);
    service.addResource(resource);
  }

  // Passes an empty UUID text so that the cache draws a fresh one. EXPECT_TRUE only records a
  // failure, so the returned text is used even when insertion failed.
  std::string insert(const std::string& resource = "res")
  {
    std::string uuid;
    EXPECT_TRUE(cache.insertXObject("svc", resource, uuid));
    return uuid;
  }

  // Writes a value of a stored object the way the application does: on a selected copy.
  bool write(const std::string& uuid, const std::string& name, const Var& value, bool removalAllowed = true)
  {
    // Works on a selected object at depth 0, not on the stored one, so nothing reaches the store
    // until the update call.
    auto object = cache.selectXObject(uuid, 0);
    auto attributeValue = object->getValue(name);
    // The unchecked setValue leaves conversion and validation to updateCacheAttributeValueById.
    // removalAllowed decides whether an empty Var may clear the stored value or is refused.
    attributeValue->setValue(value, false);
    return cache.updateCacheAttributeValueById(*attributeValue, removalAllowed);
  }

  // Returns the DBIDs of the objects whose value for the named "res" attribute matches, in the
  // order the index yields them. at() throws std::out_of_range for an attribute that has no index.
  std::vector<std::int64_t> indexed(const std::string& name, const Var& value)
  {
    std::vector<std::int64_t> ids;
    for (const auto& entry : cache.selectElement("svc", "res")->getIndexes().at(name)->find(value))
    {
      ids.push_back(entry.getXObjId());
    }
    return ids;
  }

  // Captures log output as lines of the form "Level: message", which the tests match by prefix or
  // by substring.
  testing::LogRecorder log;
  JSONDataCache::Services services;
  // Declared after services because members initialise in declaration order, so the map exists
  // when the cache is built from it.
  JSONDataCache cache{services};
};

// Checks three things: insertion replaces whatever the caller put into the object, it numbers the
// attribute values in name order, and it fills in the id, name and uri defaults.
TEST_F(JSONDataCacheTest, InsertionNumbersTheValuesInNameOrderAndSetsTheDefaults)
{
  Poco::SharedPtr<Service> service(new Service());
  addResource(*service, "r", 3,
              {{"b", String, false}, {"id", String, false}, {"a", String, false}, {"uri", String, false},
               {"name", String, false}});
  services["s"] = service;

  XObject object;
  object.setName("discarded");
  // The attribute "x" is not on the element; after insertion the object holds only the element's
  // five values.
  object.getAttributeValues().push_back(new AttributeValue(1, new Attribute("x", String, false), 1));
  ASSERT_TRUE(cache.insertXObject("s", "r", object));

  EXPECT_EQ("", object.getName());
  EXPECT_NE(-1, object.getDBID());
  std::vector<std::pair<std::string, std::int64_t>> order;
  for (const auto& value : object.getAttributeValues())
  {
    order.emplace_back(value->getName(), value->getDBID());
    EXPECT_EQ(object.getDBID(), value->getParent());
  }
  // Definitions were given as b, id, a, uri, name, yet the values come back sorted by name as a,
  // b, id, name, uri with DBIDs 1 to 5.
  EXPECT_EQ((std::vector<std::pair<std::string, std::int64_t>>{{"a", 1}, {"b", 2}, {"id", 3}, {"name", 4}, {"uri", 5}}),
            order);
  EXPECT_EQ(object.getUUID(), object.getValue("id")->getValue().extract<std::string>());
  EXPECT_EQ("", object.getValue("name")->getValue().extract<std::string>());
  // The uri default is "/" + service + "/" + resource + "/" + UUID, here "/s/r/<uuid>".
  EXPECT_EQ("/s/r/" + object.getUUID(), object.getValue("uri")->getValue().extract<std::string>());
  EXPECT_TRUE(object.getValue("a")->getValue().isEmpty());

  // The store, the registry and the indexes know the object.
  const auto element = cache.selectElement("s", "r");
  // After insertion the object is known in three places: the object store, the element's
  // UUID-to-id registry and the uri index.
  EXPECT_TRUE(cache.existsObjectWithId(object.getDBID()));
  EXPECT_EQ(object.getDBID(), element->getXObjectId(object.getUUID()));
  EXPECT_EQ(1u, element->getIndexes().at("uri")->find(Var("/s/r/" + object.getUUID())).size());
}

// Checks four cases: a valid, unused UUID is kept; a used one is refused; text that is not a UUID
// is replaced; an unknown resource fails.
TEST_F(JSONDataCacheTest, APresetUuidMustBeFreeAndAnythingElseDrawsOne)
{
  const std::string preset = "4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11";
  std::string uuid = preset;
  std::int64_t id = -1;
  ASSERT_TRUE(cache.insertXObject("svc", "res", uuid, id));
  EXPECT_EQ(preset, uuid);
  EXPECT_EQ(1, id);

  XObject again;
  again.setId(UUID(preset));
  again.setName("mine");
  // Reuse is refused across resources as well. The refused object keeps its name, and its DBID
  // stays at -1.
  EXPECT_FALSE(cache.insertXObject("svc", "other", again));
  EXPECT_TRUE(log.contains("Error: Failed to insert XObject with pre-defined UUID " + preset + " as it is already in use!"));
  EXPECT_EQ("mine", again.getName());
  EXPECT_EQ(-1, again.getDBID());

  std::string text = "abc";
  ASSERT_TRUE(cache.insertXObject("svc", "res", text, id));
  // "abc" is not a UUID, so a random, version 4 UUID is drawn. The id is 2 because the refused
  // insert consumed no id.
  EXPECT_EQ(Poco::UUID::UUID_RANDOM, Poco::UUID(text).version());
  EXPECT_EQ(2, id);

  std::string unknown;
  EXPECT_FALSE(cache.insertXObject("svc", "nothing", unknown));
  EXPECT_TRUE(log.contains("Error: Tried to insert XObject for unknown element type"));
  // On failure the UUID text is left as it was given, here empty.
  EXPECT_TRUE(unknown.empty());
}

// Builds a chain top -> middle -> leaf and selects it at depths 0 and 1.
TEST_F(JSONDataCacheTest, SelectionExpandsReferencesOneRingPerLevel)
{
  const std::string leaf = insert();
  const std::string middle = insert();
  const std::string top = insert();
  ASSERT_TRUE(write(leaf, "speed", Var(1)));
  ASSERT_TRUE(write(middle, "speed", Var(2)));
  ASSERT_TRUE(write(middle, "ref", Var("/svc/res/" + leaf)));
  ASSERT_TRUE(write(top, "ref", Var("/api/v1/svc/res/" + middle)));

  // At depth 0 a reference expands to an object that carries only id and uri, so speed and ref are
  // empty.
  auto atZero = cache.selectXObject(top, 0);
  const auto& first = atZero->getValue("ref")->getValue().extract<Poco::SharedPtr<XObject>>();
  EXPECT_EQ(middle, first->getUUID());
  EXPECT_EQ(middle, first->getValue("id")->getValue().extract<std::string>());
  EXPECT_FALSE(first->getValue("uri")->getValue().isEmpty());
  EXPECT_TRUE(first->getValue("speed")->getValue().isEmpty());
  EXPECT_TRUE(first->getValue("ref")->getValue().isEmpty());

  // Depth 1 fills middle completely, and its own reference to leaf again carries only identity
  // values.
  auto atOne = cache.selectXObject(top, 1);
  const auto& full = atOne->getValue("ref")->getValue().extract<Poco::SharedPtr<XObject>>();
  EXPECT_EQ(2, full->getValue("speed")->getValue().extract<Poco::Int64>());
  const auto& ring = full->getValue("ref")->getValue().extract<Poco::SharedPtr<XObject>>();
  EXPECT_EQ(leaf, ring->getUUID());
  EXPECT_TRUE(ring->getValue("speed")->getValue().isEmpty());

  // The store keeps the bare UUID text, however the reference was given.
  EXPECT_EQ((std::vector<std::int64_t>{3}), indexed("ref", Var(middle)));
}

// After the target is deleted, selecting the holder finds the reference dangling. The selection
// clears the value, logs an error and removes the target's UUID from the ref index.
TEST_F(JSONDataCacheTest, ADanglingReferenceIsPrunedFromTheStoreAndTheIndexOnSelection)
{
  const std::string target = insert();
  const std::string holder = insert();
  ASSERT_TRUE(write(holder, "ref", Var("/svc/res/" + target)));
  ASSERT_TRUE(cache.deleteXObject(target));
  log.clear();

  auto selected = cache.selectXObject(holder, 2);
  EXPECT_TRUE(selected->getValue("ref")->getValue().isEmpty());
  EXPECT_TRUE(log.contains("Error: Failed to retrieve references for " + holder + " attribute ref"));
  EXPECT_TRUE(indexed("ref", Var(target)).empty());

  // A second selection has nothing left to prune, so only Debug lines may appear.
  log.clear();
  cache.selectXObject(holder, 2);
  for (const auto& line : log.lines())
  {
    // find returning 0 means the line starts with "Debug: ".
    EXPECT_EQ(0u, line.find("Debug: ")) << line;
  }
}

// Three references, written with and without the /api/v1 prefix; b is then deleted.
TEST_F(JSONDataCacheTest, AnArrayOfReferencesKeepsTheReferencesThatStillResolve)
{
  const std::string a = insert();
  const std::string b = insert();
  const std::string c = insert();
  const std::string holder = insert();
  auto object = cache.selectXObject(holder, 0);
  auto refs = object->getValue("refs");
  refs->setValue(Var(ValueVectorPtr(new ValueVector{Var("/svc/res/" + a), Var("/api/v1/svc/res/" + b), Var("/svc/res/" + c)})), false);
  // Array attributes are written through the array update call; passing a single-valued attribute
  // to it throws, as a later test shows.
  ASSERT_TRUE(cache.updateCacheArrayAttributeValueById(*refs, false));
  ASSERT_TRUE(cache.deleteXObject(b));

  auto selected = cache.selectXObject(holder, 0);
  const auto& objects = *selected->getValue("refs")->getValue().extract<ValueVectorPtr>();
  ASSERT_EQ(2u, objects.size());
  // The surviving references keep their original order: a, then c.
  EXPECT_EQ(a, objects[0].extract<Poco::SharedPtr<XObject>>()->getUUID());
  EXPECT_EQ(c, objects[1].extract<Poco::SharedPtr<XObject>>()->getUUID());

  // Stored as the texts of the two that resolve.
  EXPECT_TRUE(indexed("refs", Var(b)).empty());
  EXPECT_EQ((std::vector<std::int64_t>{selected->getDBID()}), indexed("refs", Var(c)));
  EXPECT_EQ((std::vector<std::int64_t>{selected->getDBID()}), indexed("refs", Var(a)));
}

// A selection scoped to service and resource refuses an object of another resource and logs two
// warnings. The UUID-only and id-only overloads log their own warnings.
TEST_F(JSONDataCacheTest, ASelectionWithinAResourceRefusesObjectsOfAnother)
{
  const std::string other = insert("other");
  EXPECT_TRUE(cache.selectXObject("svc", "res", other, 0).isNull());
  EXPECT_TRUE(log.contains("Warning: Can not find element svc/res/" + other));
  EXPECT_TRUE(log.contains("Warning: Can not find XObject /svc/res/" + other));
  EXPECT_FALSE(cache.selectXObject("svc", "other", other, 0).isNull());

  EXPECT_TRUE(cache.selectXObject(std::string("nope"), 0).isNull());
  EXPECT_TRUE(log.contains("Warning: Can not find XObject with UUID nope"));
  // The std::int64_t argument selects the lookup by DBID, while the std::string argument above
  // selects the lookup by UUID.
  EXPECT_TRUE(cache.selectXObject(std::int64_t(99), 0).isNull());
  EXPECT_TRUE(log.contains("Warning: Can not find XObject with ID 99"));
  XObject out;
  // An unknown resource makes the by-UUID selection fail before any object is looked up.
  EXPECT_FALSE(cache.selectXObjectByUUID("svc", "none", other, out, 0, false));
  EXPECT_TRUE(log.contains("Warning: Can not find element info for resource svc/none not found."));
}

// Nine objects get DBIDs 1 to 9, so uuids[id - 1] addresses the object with that id.
TEST_F(JSONDataCacheTest, ObjectsAreFoundByTheIntersectionOfAttributeValues)
{
  std::vector<std::string> uuids;
  for (int i = 0; i < 9; ++i)
  {
    uuids.push_back(insert());
  }
  // speed 1 on objects 5, 3, 9 (in that order); list containing 2 on 9 and 5.
  for (int id : {5, 3, 9})
  {
    ASSERT_TRUE(write(uuids[id - 1], "speed", Var(1)));
  }
  for (int id : {9, 5})
  {
    auto object = cache.selectXObject(uuids[id - 1], 0);
    auto list = object->getValue("list");
    list->setValue(Var(ValueVectorPtr(new ValueVector{Var(2)})), false);
    ASSERT_TRUE(cache.updateCacheArrayAttributeValueById(*list, false));
  }
  std::vector<std::int64_t> ids;
  // The result follows the index order of the first attribute. Speed yields 5, 3, 9; filtering by
  // list, which holds 2 on 9 and 5, leaves 5, 9.
  ASSERT_TRUE(cache.selectXObjectIDsWithAttributesOfValues("svc", "res", ids, {{"speed", Var(1)}, {"list", Var(2)}}));
  EXPECT_EQ((std::vector<std::int64_t>{5, 9}), ids);
  // With list first its order 9, 5 is kept, and speed removes nothing from it.
  ASSERT_TRUE(cache.selectXObjectIDsWithAttributesOfValues("svc", "res", ids, {{"list", Var(2)}, {"speed", Var(1)}}));
  EXPECT_EQ((std::vector<std::int64_t>{9, 5}), ids);
  // An unknown attribute is skipped with a warning. speed 7 matches nothing, so the call succeeds
  // with an empty result.
  ASSERT_TRUE(cache.selectXObjectIDsWithAttributesOfValues("svc", "res", ids, {{"unknown", Var(1)}, {"speed", Var(7)}}));
  EXPECT_TRUE(ids.empty());
  EXPECT_TRUE(log.contains(
    "Warning: JSONDataCache::selectXObjectIDsWithAttributesOfValues: attribute name unknown not known."));

  // An empty query and an unknown resource both return false and leave the caller's vector (42)
  // untouched.
  ids = {42};
  EXPECT_FALSE(cache.selectXObjectIDsWithAttributesOfValues("svc", "res", ids, {}));
  EXPECT_FALSE(cache.selectXObjectIDsWithAttributesOfValues("svc", "x", ids, {{"speed", Var(1)}}));
  EXPECT_EQ((std::vector<std::int64_t>{42}), ids);
  EXPECT_TRUE(log.contains("Error: Element for resource /svc/x not found."));
}

// Checks four writes to speed: text is converted, unconvertible text is refused, an empty value is
// refused when removal is not allowed, and an empty value clears the attribute when it is.
TEST_F(JSONDataCacheTest, ValueWritesConvertCheckAndRefuseForbiddenRemovals)
{
  const std::string uuid = insert();
  // "12" is converted to the integer 12 before it is stored and indexed.
  ASSERT_TRUE(write(uuid, "speed", Var("12")));
  EXPECT_EQ((std::vector<std::int64_t>{1}), indexed("speed", Var(12)));
  EXPECT_EQ(12, cache.selectXObject(uuid, 0)->getValue("speed")->getValue().extract<Poco::Int64>());

  // "abc" cannot become an integer, so the write fails and 12 stays stored.
  EXPECT_FALSE(write(uuid, "speed", Var("abc")));
  EXPECT_EQ(12, cache.selectXObject(uuid, 0)->getValue("speed")->getValue().extract<Poco::Int64>());

  log.clear();
  // Refusing an empty value logs exactly two lines, an error and then a warning, and the stored 12
  // is kept.
  EXPECT_FALSE(write(uuid, "speed", Var(), false));
  ASSERT_EQ(2u, log.lines().size()) << ::testing::PrintToString(log.lines());
  EXPECT_EQ("Error: Removal of attribute value (speed,1) - XObj: " + uuid + ") is not allowed", log.lines()[0]);
  EXPECT_EQ("Warning: Attribute update failed (speed,1 - XObj: " + uuid + ")", log.lines()[1]);
  EXPECT_EQ(12, cache.selectXObject(uuid, 0)->getValue("speed")->getValue().extract<Poco::Int64>());

  // With removal allowed the empty value clears the attribute and drops its entry from the index.
  ASSERT_TRUE(write(uuid, "speed", Var()));
  EXPECT_TRUE(cache.selectXObject(uuid, 0)->getValue("speed")->getValue().isEmpty());
  EXPECT_TRUE(indexed("speed", Var(12)).empty());
}

TEST_F(JSONDataCacheTest, ArrayWritesDropNullsAndConvertTheWrittenValuesElements)
{
  const std::string uuid = insert();
  auto object = cache.selectXObject(uuid, 0);
  auto list = object->getValue("list");
  // The array holds 1, a null and the text "2".
  list->setValue(Var(ValueVectorPtr(new ValueVector{Var(1), Var(), Var("2")})), false);
  log.clear();
  ASSERT_TRUE(cache.updateCacheArrayAttributeValueById(*list, false));
  // The null is dropped with a warning, and "2" becomes an Int64, leaving two elements.
  EXPECT_EQ("Warning: Array must not contain null values!", log.lines().at(0));
  EXPECT_EQ("Debug: Array attribute update successful (list,1 (2) - XObj: " + uuid + ")", log.lines().back());
  const auto& converted = *list->getValue().extract<ValueVectorPtr>();
  ASSERT_EQ(2u, converted.size());
  EXPECT_EQ(typeid(Poco::Int64), converted[1].type());
  EXPECT_EQ((std::vector<std::int64_t>{1}), indexed("list", Var(2)));

  auto bad = cache.selectXObject(uuid, 0)->getValue("list");
  bad->setValue(Var(ValueVectorPtr(new ValueVector{Var("x")})), false);
  // One element that cannot be converted fails the whole array write, and the stored two-element
  // array is kept.
  EXPECT_FALSE(cache.updateCacheArrayAttributeValueById(*bad, true));
  EXPECT_EQ(2u, cache.selectXObject(uuid, 0)->getValue("list")->getValue().extract<ValueVectorPtr>()->size());

  auto wrongForm = cache.selectXObject(uuid, 0)->getValue("list");
  // A scalar held by an array attribute cannot be read as an array, so the update fails with
  // "Failed to retrieve array".
  wrongForm->setValue(Var(5), false);
  EXPECT_FALSE(cache.updateCacheArrayAttributeValueById(*wrongForm, true));
  EXPECT_EQ(0u, log.lines().back().find("Error: Failed to retrieve array: "));

  auto single = cache.selectXObject(uuid, 0)->getValue("speed");
  // Calling the array update for the single-valued speed attribute throws BugcheckException
  // instead of returning false.
  EXPECT_THROW(cache.updateCacheArrayAttributeValueById(*single, true), Poco::BugcheckException);
}

// Each row changes an array outside the store after it was written; the store and its index
// must not see it.
struct ArrayIsolationCase
{
  // Printed as the parameter name in test output.
  std::string label;
  std::function<void(JSONDataCache& cache, const std::string& uuid, DBData::AttributeValue& written)> change;
};

// gtest calls this to print the parameter in failure messages instead of dumping the lambda's
// bytes.
void PrintTo(const ArrayIsolationCase& c, std::ostream* out)
{
  *out << c.label;
}

// Reuses the fixture and adds the case parameter.
class ArrayIsolationTest : public JSONDataCacheTest, public ::testing::WithParamInterface<ArrayIsolationCase>
{
};

TEST_P(ArrayIsolationTest, AStoredArrayChangesOnlyThroughAWriteToTheStore)
{
  const std::string uuid = insert();
  auto list = cache.selectXObject(uuid, 0)->getValue("list");
  // The checked setValue converts the elements, so the store receives the integers 1 and 2.
  ASSERT_TRUE(list->setValue(Var(ValueVector{Var(1), Var(2)})));
  ASSERT_TRUE(cache.updateCacheArrayAttributeValueById(*list, false));

  GetParam().change(cache, uuid, *list);

  // Whatever the case did, the store must still hold [1, 2], 2 must index object 1, and 7 must
  // index nothing.
  const auto stored = cache.selectXObject(uuid, 0)->getValue("list")->getValue().extract<ValueVectorPtr>();
  ASSERT_EQ(2u, stored->size());
  EXPECT_EQ(2, (*stored)[1].extract<Poco::Int64>());
  EXPECT_EQ((std::vector<std::int64_t>{1}), indexed("list", Var(2)));
  EXPECT_TRUE(indexed("list", Var(7)).empty());
}

INSTANTIATE_TEST_SUITE_P(
  Cases, ArrayIsolationTest,
  ::testing::Values(
    ArrayIsolationCase{"checked write on a selected copy",
                       [](JSONDataCache& cache, const std::string& uuid, DBData::AttributeValue&) {
                         auto copy = cache.selectXObject(uuid, 0)->getValue("list");
                         // The selected copy is changed but never written back.
                         ASSERT_TRUE(copy->setValue(Var(ValueVector{Var(7)})));
                       }},
    ArrayIsolationCase{"append on a selected copy",
                       [](JSONDataCache& cache, const std::string& uuid, DBData::AttributeValue&) {
                         auto copy = cache.selectXObject(uuid, 0)->getValue("list");
                         ASSERT_TRUE(copy->appendArrayValue(Var(7), true));
                       }},
    ArrayIsolationCase{"checked write on the written value",
                       [](JSONDataCache&, const std::string&, DBData::AttributeValue& written) {
                         // Changes the very AttributeValue that was passed to the update. The
                         // store must hold its own array rather than this one.
                         ASSERT_TRUE(written.setValue(Var(ValueVector{Var(7)})));
                       }},
    ArrayIsolationCase{"the caller's vector after an unchecked write",
                       [](JSONDataCache& cache, const std::string& uuid, DBData::AttributeValue&) {
                         // Writes a vector the test keeps a pointer to, then changes that vector
                         // after the write. The store's copy must not follow.
                         ValueVectorPtr callers(new ValueVector{Var(1), Var(2)});
                         auto copy = cache.selectXObject(uuid, 0)->getValue("list");
                         copy->setValue(Var(callers), false);
                         ASSERT_TRUE(cache.updateCacheArrayAttributeValueById(*copy, false));
                         callers->push_back(Var(7));
                         callers->front() = Var(7);
                       }}));

// Each value is refused without throwing: a number, a path without a UUID, and a path whose
// service does not exist.
TEST_F(JSONDataCacheTest, AReferenceThatNamesNoElementIsRefusedBeforeTheStore)
{
  const std::string uuid = insert();
  for (const Var& reference : {Var(5), Var("/svc/res"), Var("/cdn/files/logo")})
  {
    bool written = true;
    EXPECT_NO_THROW(written = write(uuid, "ref", reference)) << reference.toString();
    EXPECT_FALSE(written) << reference.toString();
  }
  // The refusal is logged as a warning that wraps the runtime exception from Attribute::setValue,
  // and the stored value stays empty.
  EXPECT_TRUE(log.contains("Warning: Attribute check has failed: Runtime exception: Attribute::setValue trying to set "
                           "object reference type with unhandled value type"));
  EXPECT_TRUE(cache.selectXObject(uuid, 0)->getValue("ref")->getValue().isEmpty());
}

// Deletion removes the object from the store, from the element and from every index. A second
// deletion fails with a warning.
TEST_F(JSONDataCacheTest, DeletionForgetsTheObjectEverywhere)
{
  const std::string uuid = insert();
  const std::int64_t id = cache.selectElement("svc", "res")->getXObjectId(uuid);
  ASSERT_TRUE(write(uuid, "speed", Var(3)));
  ASSERT_TRUE(cache.deleteXObject(uuid));
  EXPECT_FALSE(cache.existsObjectWithId(id));
  EXPECT_FALSE(cache.selectElement("svc", "res")->hasXObject(id));
  EXPECT_TRUE(indexed("speed", Var(3)).empty());
  EXPECT_FALSE(cache.deleteXObject(uuid));
  EXPECT_TRUE(log.contains("Warning: Failed to delete XObject " + uuid + ". XObject not found"));
}

TEST_F(JSONDataCacheTest, ListingsFollowNameAndIdOrder)
{
  // selectServices appends to what the vector already holds, so the existing entry stays at index
  // 0 and "svc" lands at index 1.
  std::vector<Poco::SharedPtr<Service>> list{Poco::SharedPtr<Service>(new Service())};
  ASSERT_TRUE(cache.selectServices(list));
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ("svc", list[1]->getName());

  std::vector<Poco::SharedPtr<Resource>> resources;
  ASSERT_TRUE(cache.selectResources("svc", resources));
  // Resources come sorted by name, so "other" precedes "res".
  EXPECT_EQ("other", resources[0]->getName());
  EXPECT_FALSE(cache.selectResources("none", resources));
  EXPECT_EQ("thing", cache.selectResourceElementName("svc", "res"));
  // An unknown resource gives an empty element name, not a failure.
  EXPECT_EQ("", cache.selectResourceElementName("svc", "none"));

  for (int i = 0; i < 3; ++i)
  {
    insert();
  }
  JSONDataCache::XObjects objects;
  ASSERT_TRUE(cache.selectXObjectsFromElement(*cache.selectElement("svc", "res"), objects, 0));
  ASSERT_EQ(3u, objects.size());
  // The element's objects come in DBID order, 1 through 3.
  EXPECT_EQ(1, objects[0]->getDBID());
  EXPECT_EQ(3, objects[2]->getDBID());
}

TEST_F(JSONDataCacheTest, ServicesAreRemovedWithTheirObjectsAndGetTheirUuidSet)
{
  // A text that is not a UUID is refused, and the parse error is written into the log line.
  EXPECT_FALSE(cache.updateServiceUUID("svc", "xyz"));
  EXPECT_EQ(0u, log.lines().back().find("Error: Failed to updateServiceUUID xyz: Syntax error: Invalid UUID string: xyz"))
    << log.lines().back();
  ASSERT_TRUE(cache.updateServiceUUID("svc", "4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11"));
  EXPECT_EQ("4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11", cache.selectService("svc")->getUUID());
  EXPECT_FALSE(cache.updateServiceUUID("none", "4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11"));

  const std::string uuid = insert();
  // An unknown service name still returns true, with a warning that it was missing from the cache.
  EXPECT_TRUE(cache.deleteAllServicesWithName("none"));
  EXPECT_TRUE(log.contains("Warning: Service none was deleted from DB but could not be found in service cache."));
  EXPECT_TRUE(cache.deleteAllServicesWithName("svc"));
  // Deleting "svc" empties the shared map, and its objects can no longer be selected.
  EXPECT_TRUE(services.empty());
  EXPECT_TRUE(cache.selectXObject(uuid, 0).isNull());
}

}  // namespace
}  // namespace JSONDataCache
}  // namespace Zuno
