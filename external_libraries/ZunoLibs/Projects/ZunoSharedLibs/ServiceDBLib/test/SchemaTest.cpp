/*
 * Tests the service database's schema classes: a Service holds Resources by name, a Resource holds
 * one Element, and an Element holds attribute definitions, one value index per attribute and a
 * registry of stored objects keyed by database id and UUID. Endpoint rules decide whether a
 * request may read, write or delete. Each fixture test starts from a fresh chain in which the
 * resource is built on the service and the element on the resource, but neither is attached until
 * the test adds it. A LogRecorder captures warnings so the tests can match the exact lines the
 * refusals write.
 */
#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "JSONDataCache/DBData/Attribute.h"
#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/Element.h"
#include "JSONDataCache/DBData/Endpoint.h"
#include "JSONDataCache/DBData/IAttributeIndex.h"
#include "JSONDataCache/DBData/Resource.h"
#include "JSONDataCache/DBData/Service.h"
#include "JSONDataCache/DBData/XObject.h"
#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace DBData {
namespace {

using Poco::Dynamic::Var;

// Sets only the two keys the element's object registry checks: the database id and the UUID.
XObject object(std::int64_t id, const std::string& uuid)
{
  XObject result;
  result.setDBID(id);
  result.setId(UUID(uuid));
  return result;
}

class SchemaTest : public ::testing::Test
{
protected:
  Service service;
  // Built on service but not added to it; element below is likewise built on resource but not set
  // on it.
  Poco::SharedPtr<Resource> resource{new Resource(service)};
  Poco::SharedPtr<Element> element{new Element(*resource)};
  testing::LogRecorder log;
};

TEST_F(SchemaTest, ResourcesAndElementsBelongToTheirParent)
{
  resource->setName("things");
  service.addResource(resource);
  Poco::SharedPtr<Resource> second(new Resource(service));
  second->setName("things");
  service.addResource(second);
  // A second resource with a taken name is not stored, so the lookup still returns the first one.
  EXPECT_EQ(resource.get(), service.getResource("things").get());
  EXPECT_TRUE(service.getResource("other").isNull());
  // A null resource is ignored, which keeps the count at one.
  service.addResource(Poco::SharedPtr<Resource>());
  EXPECT_EQ(1u, service.getResources().size());

  Service otherService;
  Poco::SharedPtr<Resource> foreign(new Resource(otherService));
  // A resource whose owning service is a different Service object is refused with a
  // BugcheckException.
  EXPECT_THROW(service.addResource(foreign), Poco::BugcheckException);

  resource->setElement(element);
  // Setting a null element leaves the current element in place.
  resource->setElement(Poco::SharedPtr<Element>());
  EXPECT_EQ(element.get(), resource->getElement().get());
  // An element built on a resource of another service is refused, just as a foreign resource is.
  EXPECT_THROW(resource->setElement(new Element(*foreign)), Poco::BugcheckException);
}

TEST_F(SchemaTest, EveryAttributeGetsAnIndexOfItsKind)
{
  // The third argument marks an array attribute; speed holds one integer, list holds many.
  Poco::SharedPtr<Attribute> speed(new Attribute("speed", Integer, false));
  Poco::SharedPtr<Attribute> list(new Attribute("list", Integer, true));
  element->setAttributes({{"speed", speed}, {"list", list}});
  // Each of the two definitions gets its own index, reached by attribute name.
  ASSERT_EQ(2u, element->getIndexes().size());

  AttributeValue value(1, speed, 10);
  value.setValue(Var(5));
  // A scalar index files the object under its whole value, so 5 is found once.
  EXPECT_TRUE(element->updateIndex(value, value.getValue()));
  EXPECT_EQ(1u, element->getIndexes().at("speed")->find(Var(5)).size());
  AttributeValue elements(1, list, 11);
  elements.setValue(Var(ValueVector{Var(5)}));
  // An array index files the object under each item, so the value [5] is also found under 5.
  EXPECT_TRUE(element->updateIndex(elements, elements.getValue()));
  EXPECT_EQ(1u, element->getIndexes().at("list")->find(Var(5)).size());
  EXPECT_TRUE(element->removeFromIndex(value));
  EXPECT_TRUE(element->getIndexes().at("speed")->find(Var(5)).empty());

  // The attribute is not among the element's definitions, so neither index call has anything to
  // update and both report false.
  AttributeValue unknown(1, new Attribute("unknown", Integer, false), 12);
  EXPECT_FALSE(element->updateIndex(unknown, Var(1)));
  EXPECT_FALSE(element->removeFromIndex(unknown));

  // New definitions start with empty indexes.
  element->setAttributes(Element::Attributes{{"speed", speed}});
  // The old index for speed is replaced, so the value 5 filed earlier is gone.
  EXPECT_TRUE(element->getIndexes().at("speed")->find(Var(5)).empty());
  // A definition whose attribute pointer is null is refused.
  EXPECT_THROW(element->setAttributes(Element::Attributes{{"x", Poco::SharedPtr<Attribute>()}}),
               Poco::BugcheckException);
}

TEST_F(SchemaTest, TheObjectRegistryRefusesConflictsAndListsIdsInUuidOrder)
{
  element->setName("thing");
  ASSERT_TRUE(element->addXObject(object(1, "22222222-0000-4000-8000-000000000000")));
  ASSERT_TRUE(element->addXObject(object(2, "33333333-0000-4000-8000-000000000000")));
  ASSERT_TRUE(element->addXObject(object(3, "11111111-0000-4000-8000-000000000000")));
  // Ids come back ordered by UUID, not by insertion: 11111111 belongs to id 3, 22222222 to id 1
  // and 33333333 to id 2, giving 3, 1, 2.
  EXPECT_EQ((std::vector<std::int64_t>{3, 1, 2}), element->getAllXObjectIds());

  // The database id 1 is already taken; the warning names both the id and the new UUID.
  EXPECT_FALSE(element->addXObject(object(1, "44444444-0000-4000-8000-000000000000")));
  EXPECT_TRUE(log.contains("Warning: XObject with dbid 1 and uuid 44444444-0000-4000-8000-000000000000 is already "
                           "registered for element thing"));
  // The UUID is already held by id 3, so this insertion fails even though id 9 is free.
  EXPECT_FALSE(element->addXObject(object(9, "11111111-0000-4000-8000-000000000000")));
  // A default XObject has no valid database id and is refused with its own warning.
  EXPECT_FALSE(element->addXObject(XObject()));
  EXPECT_TRUE(log.contains("Warning: Unable to add XObject with invalid dbid to element thing"));

  EXPECT_EQ(3, element->getXObjectId(std::string("11111111-0000-4000-8000-000000000000")));
  // Empty text finds nothing and gives -1 rather than throwing.
  EXPECT_EQ(-1, element->getXObjectId(std::string()));
  // Text that does not parse as a UUID throws instead of giving -1.
  EXPECT_THROW(element->getXObjectId(std::string("nope")), Poco::SyntaxException);

  element->removeXObject(3);
  // Removing an unknown id does nothing and does not throw.
  element->removeXObject(42);
  EXPECT_FALSE(element->hasXObject(3));
  EXPECT_EQ(-1, element->getXObjectId(Poco::UUID("11111111-0000-4000-8000-000000000000")));
  // Removal frees both keys, so the same id and UUID can be registered again.
  EXPECT_TRUE(element->addXObject(object(3, "11111111-0000-4000-8000-000000000000")));
}

// Assigning one resource to another copies its name, id, description, spec and endpoints but keeps
// the target's owning service.
TEST_F(SchemaTest, ResourceAssignmentCopiesTheResourceAndLeavesBothServicesAlone)
{
  service.setName("svc");
  service.setPort(8080);
  resource->setName("things");
  resource->setElement(element);
  service.addResource(resource);

  Service local;
  local.setName("local");
  Resource other(local);
  other.setName("others");
  other.setDBID(5);
  other.setDescription("many others");
  other.setSpec("{}");
  other.setEndpoints({Endpoint()});

  *resource = other;
  EXPECT_EQ("svc", service.getName());
  EXPECT_EQ(8080, service.getPort());
  // The service still finds the resource under its old name "things", though the resource itself
  // is now named "others".
  EXPECT_EQ(resource.get(), service.getResource("things").get());
  EXPECT_EQ(&service, &resource->getService());
  EXPECT_EQ("local", local.getName());
  EXPECT_EQ("others", resource->getName());
  EXPECT_EQ(5, resource->getDBID());
  EXPECT_EQ("many others", resource->getDescription());
  EXPECT_EQ("{}", resource->getSpec());
  EXPECT_EQ(1u, resource->getEndpoints().size());
  // The resource ends without an element, as other has none.
  EXPECT_TRUE(resource->getElement().isNull());
}

// A null attribute makes what these tests treat as a global rule, one not bound to a single
// attribute.
Endpoint rule(Poco::SharedPtr<Attribute> attribute, bool get, bool post, bool del, bool required = false)
{
  Endpoint endpoint;
  endpoint.setAttribute(attribute);
  endpoint.setGet(get);
  endpoint.setPost(post);
  endpoint.setDelete(del);
  endpoint.setRequired(required);
  return endpoint;
}

TEST(EndpointTest, ReadingNeedsAGlobalRule)
{
  Poco::SharedPtr<Attribute> a(new Attribute("a", String, false));
  // A rule bound to attribute a does not allow reading even with every flag set; reading needs a
  // global rule with get, and an empty list refuses.
  EXPECT_FALSE(Endpoint::checkGetAllowed({rule(a, true, true, true)}));
  EXPECT_TRUE(Endpoint::checkGetAllowed({rule(a, true, false, false), rule(nullptr, true, false, false)}));
  EXPECT_FALSE(Endpoint::checkGetAllowed({}));
}

// One write case: the rules, the attribute names in the request, the expected result and the two
// reasons checkPostAllowed reports.
struct PostCase
{
  std::string label;
  std::vector<Endpoint> endpoints;
  std::vector<std::string> names;
  bool allowed;
  bool missingRequired;
  bool forbidden;
};

// Lets googletest name a failing case by its label instead of dumping its bytes.
void PrintTo(const PostCase& c, std::ostream* out)
{
  *out << c.label;
}

class PostAccessTest : public ::testing::TestWithParam<PostCase>
{
};

TEST_P(PostAccessTest, DecidesAndTellsWhy)
{
  const PostCase& c = GetParam();
  // Both flags start true, so a case expecting false proves the function clears them.
  bool missingRequired = true;
  bool forbidden = true;
  EXPECT_EQ(c.allowed, Endpoint::checkPostAllowed(c.endpoints, c.names, missingRequired, forbidden));
  EXPECT_EQ(c.missingRequired, missingRequired);
  EXPECT_EQ(c.forbidden, forbidden);
}

// Shared by the cases below; a request name matches a rule when it equals the rule attribute's
// name, as "a" matches A.
const Poco::SharedPtr<Attribute> A(new Attribute("a", String, false));
const Poco::SharedPtr<Attribute> B(new Attribute("b", String, false));

// Worked cases: a global post rule allows writing even while required attribute b is missing; two
// rules on a allow a but not c; a rule with get and delete but no post forbids writing a.
INSTANTIATE_TEST_SUITE_P(
  Cases, PostAccessTest,
  ::testing::Values(PostCase{"no rules", {}, {"a"}, false, false, false},
                    PostCase{"no names and no global rule", {rule(A, false, true, false)}, {}, false, false, true},
                    PostCase{"global rule", {rule(nullptr, false, true, false)}, {"x"}, true, false, false},
                    PostCase{"required missing",
                             {rule(A, false, true, false), rule(B, false, true, false, true)},
                             {"a"},
                             false,
                             true,
                             false},
                    PostCase{"global before required",
                             {rule(nullptr, false, true, false), rule(B, false, true, false, true)},
                             {"a"},
                             true,
                             false,
                             false},
                    PostCase{"every name allowed",
                             {rule(A, false, true, false), rule(B, false, true, false)},
                             {"a", "b"},
                             true,
                             false,
                             false},
                    PostCase{"a forbidden name", {rule(A, false, true, false)}, {"a", "c"}, false, false, true},
                    PostCase{"two rules on one name allow no other",
                             {rule(A, false, true, false), rule(A, false, true, false)},
                             {"a", "c"},
                             false,
                             false,
                             true},
                    PostCase{"rule without post", {rule(A, true, false, true)}, {"a"}, false, false, true}));

TEST(EndpointTest, PostRefusalsAreLoggedAndTheBodyNamesAreChecked)
{
  testing::LogRecorder log;
  bool missing = false;
  bool forbidden = false;
  Poco::JSON::Object body;
  body.set("a", 1);
  body.set("c", 2);
  // This overload takes the names from the body's keys, here a and c; c has no rule, so the write
  // is refused as forbidden.
  EXPECT_FALSE(Endpoint::checkPostAllowed({rule(A, false, true, false)}, body, missing, forbidden));
  // Rule B is required and the body has no b, so the refusal reports the missing attribute; the
  // two warnings are logged in call order.
  EXPECT_FALSE(Endpoint::checkPostAllowed({rule(B, false, true, false, true)}, body, missing, forbidden));
  EXPECT_EQ((std::vector<std::string>{"Warning: Write operation denied! Request contains updates for forbidden attributes",
                                      "Warning: Write operation denied! Missing attribute b"}),
            log.lines());
}

TEST(EndpointTest, DeletingNeedsAGlobalRuleOrARulePerAttribute)
{
  testing::LogRecorder log;
  const std::vector<Endpoint> perAttribute{rule(A, false, false, true), rule(B, false, false, true)};
  // Each named attribute needs its own delete rule: a and b pass, while c fails with the first
  // warning.
  EXPECT_TRUE(Endpoint::checkDeleteAllowed(perAttribute, {"a", "b"}));
  EXPECT_FALSE(Endpoint::checkDeleteAllowed(perAttribute, {"a", "c"}));
  // Two rules on a do not cover c, so this writes the second warning.
  EXPECT_FALSE(Endpoint::checkDeleteAllowed({rule(A, false, false, true), rule(A, false, false, true)}, {"a", "c"}));
  // An empty name list asks to delete the whole element, which needs a global delete rule;
  // per-attribute rules give the third warning.
  EXPECT_FALSE(Endpoint::checkDeleteAllowed(perAttribute, {}));
  EXPECT_TRUE(Endpoint::checkDeleteAllowed({rule(nullptr, false, false, true)}, {}));
  // An empty rule list refuses as well, yet adds no fourth line to the log.
  EXPECT_FALSE(Endpoint::checkDeleteAllowed({}, {}));
  EXPECT_EQ(
    (std::vector<std::string>{"Warning: Delete operation denied! Request tries to remove attributes that must not be deleted",
                              "Warning: Delete operation denied! Request tries to remove attributes that must not be deleted",
                              "Warning: Delete operation denied! Element deletion is not allowed"}),
    log.lines());
}

}  // namespace
}  // namespace DBData
}  // namespace Zuno
