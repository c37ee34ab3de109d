/*
 * Tests ElementAccess, a view over an XObject that the fixture inserts and fills with JSON
 * attributes, read back through the fixture's cache. The view converts attribute values only when
 * one is asked for, and its size counts how many it has converted so far. Its service and resource
 * names come from explicit arguments, from a URI, or from the object's stored "uri" attribute.
 * When rendered with toJSON, references stored as URIs are filled in from the database and the
 * view keeps the result. Missing objects and references that cannot be found are logged on each
 * rendering.
 */
#include "DataAccess/ElementAccess.h"

#include <string>

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <gtest/gtest.h>

#include "Data/AttributeValueObject.h"
#include "MappingTestFixture.h"

namespace Zuno {
namespace Service {
namespace DataAccess {
namespace {

using DBData::XObject;

class ElementAccessTest : public testing::MappingTestFixture
{
protected:
  // Each test gets a fresh element: insert() runs before the test body, and its uuid is used for
  // every select and store.
  ElementAccessTest() : uuid(insert()) {}

  // Reads the element again on each call, so every view and edit starts from the stored state; the
  // level is passed on to selectXObject.
  Poco::SharedPtr<XObject> select(int level = 0) { return cache.selectXObject(uuid, level); }

  std::size_t lines(const std::string& text) const { return log.count(text); }

  const std::string uuid;
};

TEST_F(ElementAccessTest, AttributesAreConvertedOnlyWhenAskedFor)
{
  store(uuid, R"({"name": "", "speed": 4})");
  const ElementAccess view(select(), "svc", "things", &cache);
  // Size tracks the conversions in this test: 2 at construction, 3 after getName, still 3 after
  // the lookups of absent values, and 4 once "speed" is asked for.
  EXPECT_EQ(2u, view.size());
  EXPECT_EQ(uuid, view.getId().toString());
  EXPECT_EQ("/svc/things/" + uuid, view.getUri().toString());
  EXPECT_EQ("svc", view.getServiceName());
  EXPECT_EQ("things", view.getResourceName());

  EXPECT_EQ("", view.getName());
  EXPECT_EQ(3u, view.size());
  // Absent and empty values are never loaded.
  EXPECT_TRUE(view.getAttribute("nothing").isNull());
  EXPECT_FALSE(view.hasValue("label"));
  EXPECT_EQ(nullptr, view.getValue("label"));
  EXPECT_EQ(3u, view.size());
  EXPECT_TRUE(view.hasValue("speed"));
  EXPECT_EQ(4u, view.size());

  // getAttributes holds the same 4 entries the view counts once "speed" has been converted.
  const auto all = view.getAttributes();
  EXPECT_EQ(4u, all.size());
  EXPECT_EQ(1u, all.count("speed"));
}

TEST_F(ElementAccessTest, TheElementIsNamedByItsUriOrTheStoredOne)
{
  const ElementAccess fromStored(select(), &cache);
  EXPECT_EQ("/svc/things/" + uuid, fromStored.getUri().toString());
  EXPECT_EQ("things", fromStored.getResourceName());

  const ElementAccess fromUri(select(), Poco::URI("/svc/others/" + uuid), &cache);
  EXPECT_EQ("others", fromUri.getResourceName());
  // A URI with only the service segment before the id gives no resource name and is rejected.
  EXPECT_THROW(ElementAccess(select(), Poco::URI("/svc/" + uuid), &cache), Poco::InvalidArgumentException);

  auto withoutUri = select();
  // The stored "uri" is the last attribute value, as the assert below confirms, so erasing it
  // leaves nothing to take the names from.
  withoutUri->getAttributeValues().erase(withoutUri->getAttributeValues().end() - 1);
  ASSERT_TRUE(withoutUri->getValue("uri").isNull());
  try
  {
    ElementAccess view(withoutUri, &cache);
    FAIL();
  }
  catch (const Poco::NullPointerException& e)
  {
    EXPECT_EQ("Missing 'uri' attribute in XObject pointer", e.message());
  }
  // A null object and a null cache are both refused at construction.
  EXPECT_THROW(ElementAccess(Poco::SharedPtr<XObject>(), "svc", "things", &cache), Poco::NullPointerException);
  EXPECT_THROW(ElementAccess(select(), "svc", "things", nullptr), Poco::NullPointerException);
}

TEST_F(ElementAccessTest, RenderingCompletesShortReferencesFromTheDatabase)
{
  const std::string target = insert();
  store(target, R"({"speed": 9})");
  // Both the single reference and the one inside the array point at target, which is expected to
  // appear with its "speed" of 9 once rendered one level deep.
  store(uuid, R"({"ref": "/svc/things/)" + target + R"(", "refs": ["/svc/things/)" + target + R"("]})");

  const ElementAccess view(select(), "svc", "things", &cache);
  const auto rendered = view.toJSON(1);
  EXPECT_EQ(9, rendered->getObject("ref")->getValue<int>("speed"));
  EXPECT_EQ(9, rendered->getArray("refs")->getObject(0)->getValue<int>("speed"));
  // Completed in place: a second rendering selects nothing.
  log.clear();
  view.toJSON(1);
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(ElementAccessTest, AReferenceToADeletedObjectStaysShortAndIsReportedPerRendering)
{
  const std::string target = insert();
  store(uuid, R"({"ref": "/svc/things/)" + target + R"("})");
  const ElementAccess view(select(), "svc", "things", &cache);
  // The target is deleted after the view exists, so the reference can only fail when rendering
  // looks it up.
  ASSERT_TRUE(cache.deleteXObject(target));

  const std::string line =
    "Error: Failed to resolve XObject references. JSONDataCache::selectXObjectByID was unsuccessful.";
  // Rendering only "ref" keeps it short, with just the id, and logs the error once; the full
  // rendering below fails and logs again, for a count of 2.
  const auto first = view.toJSON(std::vector<std::string>{"ref"});
  EXPECT_EQ(target, first->getObject("ref")->getValue<std::string>("id"));
  EXPECT_EQ(1u, lines(line));
  view.toJSON(0);
  EXPECT_EQ(2u, lines(line));
}

TEST_F(ElementAccessTest, AClientReferenceHasNoIdAndIsNeverFound)
{
  auto object = select();
  // The reference is set on the in-memory object and not stored, so it has no database id: it
  // reports -1, and rendering warns that it cannot be found.
  object->getValue("ref")->getValue() = std::string("/svc/things/" + insert());
  const ElementAccess view(object, "svc", "things", &cache);
  const auto* reference = dynamic_cast<const Data::ObjectValue*>(view.getValue("ref"));
  ASSERT_NE(nullptr, reference);
  EXPECT_EQ(-1, reference->getObject().id());
  view.toJSON(0);
  EXPECT_TRUE(log.contains("Warning: Can not find XObject with ID -1"));
}

}  // namespace
}  // namespace DataAccess
}  // namespace Service
}  // namespace Zuno
