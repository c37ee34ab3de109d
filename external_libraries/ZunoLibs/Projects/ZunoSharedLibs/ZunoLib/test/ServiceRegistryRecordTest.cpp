/*
 * Exercises MicroServiceInfo, the record a service registry keeps for one service. A record can be
 * built directly in code, copied from a Data::ServiceBase description, or parsed from a registry
 * JSON entry by FromJson. FromJson returns null and logs one error line when a required key is
 * missing or has the wrong type or range. It returns null silently for an empty pointer and
 * otherwise reads optional members leniently. LogRecorder captures log output wherever a test
 * checks it. The specification text is built on first use and is not rebuilt later.
 */
#include "MicroServiceInfo.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DataTestObjects.h"
#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace {

using Data::testing::text;
using Data::testing::UUID_A;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Parses the text and extracts the top-level JSON object; callers pass only object literals.
Poco::JSON::Object::Ptr json(const std::string& source)
{
  return Poco::JSON::Parser().parse(source).extract<Poco::JSON::Object::Ptr>();
}

// Returns the exact message of the InvalidAccessException that getPrivileges throws for an unset
// attribute, or "no exception" when the call succeeds.
std::string invalidAccessText(const MicroServiceInfo& record)
{
  try
  {
    record.getPrivileges();
  }
  catch (const Poco::InvalidAccessException& exception)
  {
    return exception.message();
  }
  return "no exception";
}

TEST(ServiceRegistryRecordTest, RecordBuiltInCodeRendersEveryAttributeInKeyOrder)
{
  MicroServiceInfo record(Poco::UUID(UUID_A), Poco::URI("/" + UUID_A), "Veldran", 29700, "notifications");
  record.setVersions(MicroServiceInfo::TextArray(std::vector<std::string>{"1.2.0"}));
  // A record built in code reports -1 for its id.
  EXPECT_EQ(-1, record.id());
  // The constructor leaves privileges and serviceCategories unset by the caller, and they render
  // as empty arrays.
  EXPECT_EQ("{\"description\":\"notifications\",\"id\":\"" + UUID_A + "\",\"name\":\"Veldran\",\"port\":29700,"
            "\"privileges\":[],\"serviceCategories\":[],\"uri\":\"/" + UUID_A + "\",\"versions\":[\"1.2.0\"]}",
            text(record.toJSON(0)));
  EXPECT_EQ(UUID_A, record.getIdString());
  EXPECT_EQ("/" + UUID_A, record.getUriString());
  EXPECT_EQ(std::vector<std::uint32_t>{29700}, record.getAllPorts());
  EXPECT_THAT(record.getResources(), IsEmpty());

  // The URI must be empty or the UUID behind a slash. An empty URI passes for any UUID, while
  // "/other" fails the check with DataException.
  MicroServiceInfo anyId(Poco::UUID(UUID_A), Poco::URI(), "Veldran", 1, "");
  EXPECT_EQ("", anyId.getUriString()) << "an empty URI accepts any UUID";
  EXPECT_THROW(MicroServiceInfo(Poco::UUID(UUID_A), Poco::URI("/other"), "Veldran", 1, ""), Poco::DataException);
}

TEST(ServiceRegistryRecordTest, RecordFromAServiceDescriptionTakesIdAndUriOnlyWhereTheServiceHasThem)
{
  MicroServiceInfo described(Poco::UUID(UUID_A), Poco::URI("/" + UUID_A), "Veldran", 29700, "d");
  described.setPrivileges(MicroServiceInfo::TextArray(std::vector<std::string>{"read"}));
  described.setVersions(MicroServiceInfo::TextArray(std::vector<std::string>{"1.2.0"}));
  // Copying through the ServiceBase view takes privileges, versions, description, id and uri.
  // serviceCategories stays empty because the source has none.
  const MicroServiceInfo record(static_cast<const Data::ServiceBase&>(described));
  EXPECT_THAT(record.getPrivileges(), ElementsAre("read"));
  EXPECT_THAT(record.getVersions(), ElementsAre("1.2.0"));
  EXPECT_THAT(record.getServiceCategories(), IsEmpty());
  EXPECT_EQ(UUID_A, record.getIdString());
  EXPECT_EQ("d", record.getDescription());

  // bare has neither id nor uri, so the record built from it has neither member, and its
  // description defaults to empty text.
  MicroServiceInfo bare(-1);
  bare.getAttributeContainer().setValue(Data::XObjectBase::KEY_NAME, Data::testing::Text("bare"));
  bare.setPort(1);
  bare.setPrivileges(MicroServiceInfo::TextArray(std::vector<std::string>()));
  bare.setServiceCategories(MicroServiceInfo::TextArray(std::vector<std::string>()));
  bare.setVersions(MicroServiceInfo::TextArray(std::vector<std::string>()));
  const MicroServiceInfo fromBare(static_cast<const Data::ServiceBase&>(bare));
  EXPECT_FALSE(fromBare.hasValue("id"));
  EXPECT_FALSE(fromBare.hasValue("uri"));
  EXPECT_EQ("", fromBare.getDescription());
}

TEST(ServiceRegistryRecordTest, CopiesAreDeepAndUpdatingTheIdSetsTheRegistryPath)
{
  // The copy is deep. updateServiceId sets the copy's id in lower-case text and its uri to that id
  // behind a slash, while the original keeps UUID_A and description d.
  MicroServiceInfo record(Poco::UUID(UUID_A), Poco::URI(), "Veldran", 29700, "d");
  MicroServiceInfo copy(record);
  const Poco::UUID registryId("9C4AB5E0-0D6C-4A4F-9A57-2F2E3B4C5D6E");
  copy.updateServiceId(registryId);
  copy.setDescription("changed");
  EXPECT_EQ("9c4ab5e0-0d6c-4a4f-9a57-2f2e3b4c5d6e", copy.getIdString());
  EXPECT_EQ("/9c4ab5e0-0d6c-4a4f-9a57-2f2e3b4c5d6e", copy.getUriString());
  EXPECT_EQ(UUID_A, record.getIdString());
  EXPECT_EQ("d", record.getDescription());
}

TEST(ServiceRegistryRecordTest, ARegistryEntryWithOnlyTheRequiredKeysHasEmptyVersionsAndNoPrivileges)
{
  Zuno::testing::LogRecorder log;
  // The extra key x is ignored. The record holds four attributes, namely name, description, port
  // and an empty versions array; privileges stay unset and nothing is logged.
  const auto record = MicroServiceInfo::FromJson(json(R"({"name":"Veldran","description":"d","port":29700,"x":1})"));
  ASSERT_NE(nullptr, record);
  EXPECT_EQ(4u, record->size());
  EXPECT_EQ("Veldran", record->getName());
  EXPECT_EQ(29700u, record->getPort());
  EXPECT_THAT(record->getVersions(), IsEmpty());
  EXPECT_EQ("attribute privileges is not set", invalidAccessText(*record));
  EXPECT_THAT(log.lines(), IsEmpty());

  // An empty pointer gives null without any error log.
  EXPECT_EQ(nullptr, MicroServiceInfo::FromJson(Poco::JSON::Object::Ptr()));
  EXPECT_THAT(log.lines(), IsEmpty()) << "an empty pointer is no error";
}

TEST(ServiceRegistryRecordTest, RegistryEntriesAreReadWithTheirOptionalMembers)
{
  // Optional members are converted where possible. A numeric description becomes text and a port
  // given as text is parsed. Versions that are not an array are left empty instead of failing the
  // entry.
  const auto record = MicroServiceInfo::FromJson(json(
    R"({"name":"Veldran","description":7,"port":"29700","id":")" + UUID_A + R"(","uri":"/)" + UUID_A +
    R"(","serviceCategories":["car","hmi"],"versions":"1.2.0"})"));
  ASSERT_NE(nullptr, record);
  EXPECT_EQ("7", record->getDescription());
  EXPECT_EQ(29700u, record->getPort()) << "a port text is converted";
  EXPECT_EQ(UUID_A, record->getIdString());
  EXPECT_EQ("/" + UUID_A, record->getUriString());
  EXPECT_THAT(record->getServiceCategories(), ElementsAre("car", "hmi"));
  EXPECT_THAT(record->getVersions(), IsEmpty()) << "versions that are no array";

  // Feeding the toJSON output back through FromJson reproduces the same rendering.
  const auto roundTrip = MicroServiceInfo::FromJson(record->toJSON(0));
  ASSERT_NE(nullptr, roundTrip);
  EXPECT_EQ(text(record->toJSON(0)), text(roundTrip->toJSON(0)));
}

// One privileges input, whether FromJson should set the attribute, and the texts expected when it
// does.
struct PrivilegesCase
{
  const char* json;
  bool set;
  std::vector<std::string> texts;
};

class RegistryPrivilegesTest : public ::testing::TestWithParam<PrivilegesCase>
{
};

TEST_P(RegistryPrivilegesTest, PrivilegesAreSetFromANonEmptyArrayWhoseFirstElementIsText)
{
  const auto record = MicroServiceInfo::FromJson(
    json(std::string(R"({"name":"n","description":"d","port":1,"privileges":)") + GetParam().json + "}"));
  ASSERT_NE(nullptr, record);
  ASSERT_EQ(GetParam().set, record->hasValue("privileges"));
  if (GetParam().set)
  {
    EXPECT_EQ(GetParam().texts, record->getPrivileges());
  }
}

// An empty array and a plain text leave privileges unset. An array whose first element is not text
// sets privileges with no texts. With text first, later elements are converted, so 1 becomes "1".
INSTANTIATE_TEST_SUITE_P(Arrays, RegistryPrivilegesTest,
                         ::testing::Values(PrivilegesCase{"[]", false, {}}, PrivilegesCase{"\"read\"", false, {}},
                                           PrivilegesCase{"[1, \"read\"]", true, {}},
                                           PrivilegesCase{"[\"read\", 1]", true, {"read", "1"}}));

class InvalidRegistryEntryTest : public ::testing::TestWithParam<const char*>
{
};

// Each entry must give null and exactly one log line that begins with the fixed error prefix.
TEST_P(InvalidRegistryEntryTest, AnEntryThatIsNoRecordIsLoggedAndGivesNull)
{
  Zuno::testing::LogRecorder log;
  EXPECT_EQ(nullptr, MicroServiceInfo::FromJson(json(GetParam())));
  ASSERT_EQ(1u, log.lines().size());
  EXPECT_EQ(0u, log.lines()[0].find("Error: Invalid JSON object for MicroServiceInfo - ")) << log.lines()[0];
}

// Rejected entries include a missing or null name, a missing description and a missing port. A
// port below zero or at 4294967296 (2^32, past the unsigned 32-bit range) is rejected, as is port
// text that is not a number. So are an id that is not a UUID, a uri the parser refuses, and
// versions holding a null.
INSTANTIATE_TEST_SUITE_P(
  Entries, InvalidRegistryEntryTest,
  ::testing::Values(R"({"description":"d","port":1})", R"({"name":null,"description":"d","port":1})",
                    R"({"name":"n","port":1})", R"({"name":"n","description":"d"})",
                    R"({"name":"n","description":"d","port":-1})", R"({"name":"n","description":"d","port":4294967296})",
                    R"({"name":"n","description":"d","port":"eighty"})",
                    R"({"name":"n","description":"d","port":1,"id":"no-uuid"})",
                    R"({"name":"n","description":"d","port":1,"uri":"/a b%zz"})",
                    R"({"name":"n","description":"d","port":1,"versions":["1.2.0",null]})"));

TEST(ServiceRegistryRecordTest, TheSpecificationIsMadeOnceAndStaysJson)
{
  MicroServiceInfo record(Poco::UUID(UUID_A), Poco::URI(), "Veldran", 29700, "x");
  // The specification is JSON text with name, description and an empty resources object. It is
  // cached on the first call, so renaming the record afterwards leaves it unchanged.
  EXPECT_EQ("{\"name\": \"Veldran\",\"description\": \"x\",\"resources\": {}}", record.getSpecification());
  record.getAttributeContainer().setValue(Data::XObjectBase::KEY_NAME, Data::testing::Text("other"));
  EXPECT_EQ("{\"name\": \"Veldran\",\"description\": \"x\",\"resources\": {}}", record.getSpecification());

  // Quotes and backslashes in name and description are escaped, so the specification parses back
  // to the original texts.
  MicroServiceInfo quoted(Poco::UUID(UUID_A), Poco::URI(), "a \"b\"", 1, "c\\d");
  const auto specification = json(quoted.getSpecification());
  EXPECT_EQ("a \"b\"", specification->getValue<std::string>("name"));
  EXPECT_EQ("c\\d", specification->getValue<std::string>("description"));
}

}  // namespace
}  // namespace Zuno
