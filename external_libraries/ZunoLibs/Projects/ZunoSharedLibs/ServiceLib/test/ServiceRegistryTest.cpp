// The registry client against the fake registry on [::1]:80 (in the test program's own network
// namespace): the wire protocol, the failures of each operation and the registration helper.

#include "ServiceRegistry.h"

#include <algorithm>
#include <sstream>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/UUIDGenerator.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Logging/testing/LogRecorder.h"
#include "MicroServiceInfo.h"
#include "ServiceLib/testing/FakeServiceRegistry.h"
#include "ServiceRegistrationHelper.h"
#include "ServiceRegistryConnection.h"

namespace Zuno {
namespace Service {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::FakeServiceRegistry;
using testing::RegistryAnswer;
using testing::RegistryRequest;

// Registry id that queued answers put into Location; a registration that accepts the answer takes
// this id.
const std::string REGISTRY_ID = "9c4ab5e0-0d6c-4a4f-9a57-2f2e3b4c5d6e";

// Each record gets a random UUID, so records made in one test differ until the registry assigns
// their ids.
MicroServiceInfo record(const std::string& name, unsigned short port = 29700)
{
  MicroServiceInfo info(Poco::UUIDGenerator::defaultGenerator().createRandom(), Poco::URI(), name, port, "description");
  info.setVersions(MicroServiceInfo::TextArray(std::vector<std::string>{"1.2.0"}));
  return info;
}

// Condensed JSON of toJSON(0), the form the PUT body is expected to carry before its newline.
std::string compact(const MicroServiceInfo& info)
{
  std::ostringstream out;
  Poco::JSON::Stringifier::condense(info.toJSON(0), out);
  return out.str();
}

// Keeps only method and target so tests can compare the order of requests.
std::vector<std::string> requestLines(const std::vector<RegistryRequest>& journal)
{
  std::vector<std::string> lines;
  for (const auto& request : journal)
  {
    lines.push_back(request.method + " " + request.target);
  }
  return lines;
}

class RegistryClientTest : public ::testing::Test
{
protected:
  // Every test starts with the registry listening; tests that need it down call stop themselves.
  void SetUp() override { registry.start(); }

  // Matches text anywhere within any recorded line, so a message prefix or fragment is enough.
  bool logged(const std::string& text) const
  {
    const auto lines = log.lines();
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  Zuno::testing::LogRecorder log;
  FakeServiceRegistry registry;
};

TEST_F(RegistryClientTest, RegistrationPutsTheRecordAsOneChunkedLineOfJsonAndTakesTheIdFromTheLocation)
{
  MicroServiceInfo veldran = record("Veldran");
  const std::string sent = compact(veldran);
  // registerService overwrites the record's id with the one the registry returns, which the checks
  // below compare against.
  ASSERT_TRUE(ServiceRegistryAbstraction::registerService(veldran));

  const auto journal = registry.journal();
  ASSERT_EQ(1u, journal.size());
  const RegistryRequest& put = journal[0];
  EXPECT_EQ("PUT /Veldran HTTP/1.1", put.method + " " + put.target + " " + put.version);
  EXPECT_EQ("chunked", put.header("Transfer-Encoding"));
  EXPECT_EQ("[::1]", put.header("Host"));
  EXPECT_FALSE(put.hasHeader("Content-Type"));
  // The body is the condensed JSON followed by exactly one newline, the only newline in it.
  EXPECT_EQ(sent + "\n", put.body);
  EXPECT_EQ(1, std::count(put.body.begin(), put.body.end(), '\n'));

  ASSERT_EQ(201, put.status);
  // The registry answered 201 with a Location of "/" followed by the id the record now carries.
  EXPECT_EQ("/" + veldran.getIdString(), put.location);
  EXPECT_EQ(1u, registry.entries().count(veldran.getIdString()));
  EXPECT_TRUE(logged("Trace: 201 Created"));
  EXPECT_TRUE(logged("Debug: Registered Service with Name: Veldran"));
}

// answer is queued for the PUT; registered is the expected result; error is the log text expected
// when registration fails.
struct LocationCase
{
  const char* label;
  RegistryAnswer answer;
  bool registered;
  const char* error;
};

// Lets googletest print a case by its label.
void PrintTo(const LocationCase& c, std::ostream* out)
{
  *out << c.label;
}

class RegistrationAnswerTest : public RegistryClientTest, public ::testing::WithParamInterface<LocationCase>
{
};

TEST_P(RegistrationAnswerTest, OnlyA201WithARegistryIdAsFirstLocationSegmentRegisters)
{
  const LocationCase& c = GetParam();
  registry.queueAnswers("PUT", {c.answer});
  MicroServiceInfo veldran = record("Veldran");
  const std::string before = veldran.getIdString();
  ASSERT_EQ(c.registered, ServiceRegistryAbstraction::registerService(veldran));
  // A successful registration takes REGISTRY_ID; a failed one leaves the record's own id
  // unchanged.
  EXPECT_EQ(c.registered ? REGISTRY_ID : before, veldran.getIdString());
  if (!c.registered)
  {
    EXPECT_TRUE(logged(c.error)) << ::testing::PrintToString(log.lines());
  }
}

// Log text for a 201 whose Location holds the id only as its second segment.
const std::string CREATED_WITHOUT_ID =
  "Error: Registering service failed. Server responded with status HTTP_CREATED but did not provide UUID information "
  "in the correct format. Location info is: '/entries/" +
  REGISTRY_ID + "'";

// The id is accepted as a bare Location, as the first path segment, or as the first segment of a
// URL path with more after it; it is rejected under /entries/, without a Location, and with 200 or
// 204 even when the Location is well formed.
INSTANTIATE_TEST_SUITE_P(
  Answers, RegistrationAnswerTest,
  ::testing::Values(LocationCase{"path", {201, {{"Location", "/" + REGISTRY_ID}}, ""}, true, ""},
                    LocationCase{"url", {201, {{"Location", "http://[::1]/" + REGISTRY_ID + "/x"}}, ""}, true, ""},
                    LocationCase{"bare id", {201, {{"Location", REGISTRY_ID}}, ""}, true, ""},
                    LocationCase{"id not first", {201, {{"Location", "/entries/" + REGISTRY_ID}}, ""}, false,
                                 CREATED_WITHOUT_ID.c_str()},
                    LocationCase{"no location", {201, {}, ""}, false, "Error: Not found: Location"},
                    LocationCase{"200", {200, {{"Location", "/" + REGISTRY_ID}}, ""}, false,
                                 "Error: Registering service failed. Server responded with status 200"},
                    LocationCase{"204", {204, {{"Location", "/" + REGISTRY_ID}}, ""}, false,
                                 "Error: Registering service failed. Server responded with status 204"}));

TEST_F(RegistryClientTest, NamesAndQueriesArePercentEncoded)
{
  // Space, slash, question mark, equals sign, ampersand and hash are each percent-encoded, both in
  // the PUT path and in the name query, for example space as %20 and slash as %2F.
  MicroServiceInfo odd = record("a b/c?d=e&f#g");
  ASSERT_TRUE(ServiceRegistryAbstraction::registerService(odd));
  std::vector<MicroServiceInfo> found;
  EXPECT_TRUE(ServiceRegistryAbstraction::findRegisteredService("a b/c?d=e&f#g", found));
  EXPECT_EQ(1u, found.size());
  EXPECT_THAT(requestLines(registry.journal()),
              ElementsAre("PUT /a%20b%2Fc%3Fd%3De%26f%23g", "GET /?name=a%20b%2Fc%3Fd%3De%26f%23g"));
}

TEST_F(RegistryClientTest, ABatchThatFailsPartWayRemovesWhatItRegisteredAndSendsNoMore)
{
  std::vector<MicroServiceInfo> none;
  // Empty lists succeed at once and send no request.
  EXPECT_TRUE(ServiceRegistryAbstraction::registerServices(none));
  EXPECT_TRUE(ServiceRegistryAbstraction::unregisterServices(none));
  EXPECT_TRUE(registry.journal().empty());

  std::vector<MicroServiceInfo> three{record("A"), record("B"), record("C")};
  // A gets the default answer and B gets 500, so C is never sent and A is deleted again.
  registry.queueAnswers("PUT", {RegistryAnswer{}, RegistryAnswer{500, {}, ""}});
  EXPECT_FALSE(ServiceRegistryAbstraction::registerServices(three));
  // three[0] carries the id the registry gave A, which is the id the DELETE must use.
  const std::string firstId = three[0].getIdString();
  EXPECT_THAT(requestLines(registry.journal()), ElementsAre("PUT /A", "PUT /B", "DELETE /" + firstId));
  EXPECT_TRUE(registry.entries().empty()) << "no entry is left behind";

  std::vector<MicroServiceInfo> two{record("A"), record("B")};
  ASSERT_TRUE(ServiceRegistryAbstraction::registerServices(two));
  EXPECT_EQ(2u, registry.entries().size());
  ASSERT_TRUE(ServiceRegistryAbstraction::unregisterServices(two));
  EXPECT_TRUE(registry.entries().empty());
}

TEST_F(RegistryClientTest, AnOverlongAnswerBodyIsNotReadOnAndTheNextRequestConnectsAnew)
{
  // The answer body is one byte over REGISTRY_ANSWER_LIMIT; registration still takes the Location
  // id, and the second PUT must get through on a new connection.
  registry.queueAnswers("PUT", {RegistryAnswer{201, {{"Location", "/" + REGISTRY_ID}},
                                               std::string(REGISTRY_ANSWER_LIMIT + 1, 'x')}});
  std::vector<MicroServiceInfo> two{record("A"), record("B")};
  ASSERT_TRUE(ServiceRegistryAbstraction::registerServices(two));
  EXPECT_EQ(REGISTRY_ID, two[0].getIdString());
  EXPECT_EQ(1u, registry.entries().count(two[1].getIdString()));
}

TEST_F(RegistryClientTest, RemovalDeletesTheEntryWithAnEmptyBodyAndNeedsAnId)
{
  // A record built with -1 and given only a name has no id attribute, so removal fails before any
  // request is made.
  MicroServiceInfo withoutId(-1);
  withoutId.getAttributeContainer().setValue(Data::XObjectBase::KEY_NAME, Data::AttributeValueStringable<std::string>("X"));
  EXPECT_FALSE(ServiceRegistryAbstraction::unregisterService(withoutId));
  EXPECT_TRUE(logged("Error: Missing attribute 'id' in service object"));
  EXPECT_TRUE(registry.journal().empty());

  MicroServiceInfo veldran = record("Veldran");
  ASSERT_TRUE(ServiceRegistryAbstraction::registerService(veldran));
  ASSERT_TRUE(ServiceRegistryAbstraction::unregisterService(veldran));
  const RegistryRequest removal = registry.journal().back();
  EXPECT_EQ("DELETE /" + veldran.getIdString() + " HTTP/1.1", removal.method + " " + removal.target + " " + removal.version);
  // Removal sends Content-Length 0 rather than a chunked body.
  EXPECT_EQ("0", removal.header("Content-Length"));
  EXPECT_EQ("", removal.body);
  EXPECT_TRUE(registry.entries().empty());
}

// Each parameter pairs the status answered to DELETE with the RegistryRemoval result expected.
class RemovalAnswerTest : public RegistryClientTest, public ::testing::WithParamInterface<std::pair<int, RegistryRemoval>>
{
};

TEST_P(RemovalAnswerTest, OnlyA200RemovesAnd404Or410SayTheEntryIsGone)
{
  registry.queueAnswers("DELETE", {RegistryAnswer{GetParam().first, {}, ""}});
  const MicroServiceInfo veldran = record("Veldran");
  EXPECT_EQ(GetParam().second, ServiceRegistryAbstraction::removeService(veldran));
  // Every one of these statuses, even 404 and 410, logs the removal error exactly once.
  EXPECT_EQ(1u, log.count("Error: Failed to remove service registration for service Veldran"));
}

// 204 and 500 fail; 404 and 410 report the entry as gone.
INSTANTIATE_TEST_SUITE_P(Statuses, RemovalAnswerTest,
                         ::testing::Values(std::make_pair(204, RegistryRemoval::Failed),
                                           std::make_pair(500, RegistryRemoval::Failed),
                                           std::make_pair(404, RegistryRemoval::EntryGone),
                                           std::make_pair(410, RegistryRemoval::EntryGone)));

TEST_F(RegistryClientTest, ARegistryThatIsDownFailsEveryOperationWithItsReason)
{
  // With the registry stopped, every connection is refused, and each operation logs the refusal
  // under its own prefix.
  registry.stop();
  MicroServiceInfo veldran = record("Veldran");
  EXPECT_FALSE(ServiceRegistryAbstraction::registerService(veldran));
  EXPECT_TRUE(logged("Error: Connection refused"));
  EXPECT_FALSE(ServiceRegistryAbstraction::unregisterService(veldran));
  EXPECT_TRUE(logged("Error: Exception occured while removal of service registration: Connection refused"));
  EXPECT_TRUE(logged("Error: Failed to remove service registration for service Veldran"));
  std::vector<MicroServiceInfo> list;
  EXPECT_FALSE(ServiceRegistryAbstraction::getServiceList(list));
  EXPECT_TRUE(logged("Error: Exception occured while reading service list: Connection refused"));
}

TEST_F(RegistryClientTest, TheListIsAppendedAndFindingLooksOnlyAtWhatThisCallFound)
{
  MicroServiceInfo a = record("A");
  MicroServiceInfo b = record("B");
  ASSERT_TRUE(ServiceRegistryAbstraction::registerService(a));
  ASSERT_TRUE(ServiceRegistryAbstraction::registerService(b));

  std::vector<MicroServiceInfo> list{record("earlier")};
  // getServiceList appends: the earlier record stays first, followed by the two registered ones.
  ASSERT_TRUE(ServiceRegistryAbstraction::getServiceList(list));
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ("earlier", list[0].getName());

  std::vector<MicroServiceInfo> found{record("earlier")};
  ASSERT_TRUE(ServiceRegistryAbstraction::findRegisteredService("B", found));
  ASSERT_EQ(2u, found.size());
  // findRegisteredService also appends, and the found record's URI is "/" followed by its registry
  // id.
  EXPECT_EQ(b.getIdString(), found[1].getIdString());
  EXPECT_EQ("/" + b.getIdString(), found[1].getUriString());
  // The result depends only on records this call found, so the two already in found do not make
  // "C" found.
  EXPECT_FALSE(ServiceRegistryAbstraction::findRegisteredService("C", found)) << "the earlier records do not count";
  EXPECT_EQ("/?name=C", registry.journal().back().target);
}

// body is answered with 200; read is the expected result, added is the number of records appended,
// and error is the log text expected, empty for none.
struct ListCase
{
  const char* label;
  std::string body;
  bool read;
  std::size_t added;
  const char* error;
};

void PrintTo(const ListCase& c, std::ostream* out)
{
  *out << c.label;
}

class ListAnswerTest : public RegistryClientTest, public ::testing::WithParamInterface<ListCase>
{
};

TEST_P(ListAnswerTest, AListingThatCannotBeReadIsAFailure)
{
  const ListCase& c = GetParam();
  registry.queueAnswers("GET", {RegistryAnswer{200, {}, c.body}});
  std::vector<MicroServiceInfo> list;
  EXPECT_EQ(c.read, ServiceRegistryAbstraction::getServiceList(list));
  EXPECT_EQ(c.added, list.size());
  // An empty error string means no log line is checked.
  if (*c.error != '\0')
  {
    EXPECT_TRUE(logged(c.error)) << ::testing::PrintToString(log.lines());
  }
}

// A record complete enough to be read as a MicroServiceInfo, unlike {"name":"A"} alone.
const std::string ENTRY = R"({"name":"A","description":"d","port":1})";

// An invalid record is skipped and the listing still succeeds; an entry that is not an object
// fails the listing after the record before it was appended; padding with REGISTRY_ANSWER_LIMIT
// spaces pushes the body past the limit whatever the rest adds.
INSTANTIATE_TEST_SUITE_P(
  Bodies, ListAnswerTest,
  ::testing::Values(
    ListCase{"empty data", R"({"data":[]})", true, 0, ""},
    ListCase{"invalid record skipped", R"({"data":[{"name":"A"},)" + ENTRY + "]}", true, 1,
             "Error: Invalid JSON object for MicroServiceInfo - "},
    ListCase{"not json", "<html>", false, 0, "Error: Failed to parse response from ServiceRegistry."},
    ListCase{"no object", "[]", false, 0, "Error: Exception occured while reading service list: "},
    ListCase{"no data", "{}", false, 0, "Error: Invalid service list returned from ServiceRegistry: "},
    ListCase{"data no array", R"({"data":5})", false, 0, "Error: Invalid service list returned from ServiceRegistry: "},
    ListCase{"entry no object", R"({"data":[)" + ENTRY + R"(,5,)" + ENTRY + "]}", false, 1,
             "Error: Invalid service list returned from ServiceRegistry: Bad cast exception"},
    ListCase{"too long", R"({"data":[)" + ENTRY + "]" + std::string(REGISTRY_ANSWER_LIMIT, ' ') + "}", false, 0,
             "Error: Service list from ServiceRegistry is longer than 1048576 bytes."}));

TEST_F(RegistryClientTest, AListingRefusedByTheRegistryIsAFailureWithItsBodyInTheLog)
{
  registry.queueAnswers("GET", {RegistryAnswer{503, {}, "busy"}});
  std::vector<MicroServiceInfo> list;
  EXPECT_FALSE(ServiceRegistryAbstraction::getServiceList(list));
  // The refused listing's body appears in exactly one log line.
  EXPECT_EQ(1u, log.count("busy"));
}

TEST_F(RegistryClientTest, TheHelperGivesTheServiceItsRegistryIdAndRemovesExactlyWhatItRegistered)
{
  ServiceRegistrationHelper helper;
  MicroServiceInfo veldran = record("Veldran");
  MicroServiceInfo again = record("Veldran");
  MicroServiceInfo other = record("Other");
  ASSERT_TRUE(helper.registerService(veldran));
  // again has the same name and port as veldran, which the removal by name and port below relies
  // on.
  ASSERT_TRUE(helper.registerService(again));
  ASSERT_TRUE(helper.registerService(other));
  ASSERT_EQ(3u, helper.registeredServices().size());
  // The helper stores the record after registration, with the registry's id, the same id the
  // caller's record now carries.
  EXPECT_EQ(helper.registeredServices()[0].getIdString(), veldran.getIdString()) << "the service carries the registry id";
  EXPECT_EQ("/" + veldran.getIdString(), veldran.getUriString());
  EXPECT_EQ(3u, registry.entries().size());

  // Removes only the first registered record with this name and port; a port that matches none
  // removes nothing.
  helper.unregisterService("Veldran", 29700);
  EXPECT_EQ(0u, registry.entries().count(veldran.getIdString()));
  EXPECT_EQ(1u, registry.entries().count(again.getIdString())) << "only the first of the name and port";
  helper.unregisterService("Veldran", 1);
  EXPECT_EQ(2u, helper.registeredServices().size());

  // After the registry drops the entry, unregisterServices still forgets it, along with the one it
  // does remove.
  ASSERT_TRUE(registry.dropEntry(again.getIdString()));
  helper.unregisterServices();
  EXPECT_TRUE(helper.registeredServices().empty()) << "an entry the registry lost is forgotten";
  EXPECT_TRUE(registry.entries().empty());
}

TEST_F(RegistryClientTest, TheHelperKeepsWhatItCouldNotRemoveAndRemembersNothingItCouldNotRegister)
{
  ServiceRegistrationHelper helper;
  MicroServiceInfo veldran = record("Veldran");
  MicroServiceInfo other = record("Other");
  ASSERT_TRUE(helper.registerService(veldran));
  ASSERT_TRUE(helper.registerService(other));

  registry.stop();
  // Neither removal gets through, so the helper keeps both records and logs the error for Other
  // exactly once.
  helper.unregisterServices();
  EXPECT_EQ(2u, helper.registeredServices().size());
  EXPECT_EQ(1u, log.count("Error: Failed to remove service registration for service Other"));

  const std::string id = veldran.getIdString();
  // A failed registration keeps the record's id and adds nothing to the helper's list.
  EXPECT_FALSE(helper.registerService(veldran));
  EXPECT_TRUE(logged("Error: Registration of service Veldran failed."));
  EXPECT_EQ(id, veldran.getIdString());
  EXPECT_EQ(2u, helper.registeredServices().size());
}

TEST_F(RegistryClientTest, ConnectingToTheRegistryGivesASocketOrAWarning)
{
  EXPECT_FALSE(ServiceRegistryConnection::connect().isNull());
  registry.stop();
  // Clearing the log first leaves exactly the two lines of this failed connect: the attempt and
  // the warning.
  log.clear();
  EXPECT_TRUE(ServiceRegistryConnection::connect().isNull());
  EXPECT_THAT(log.lines(), ElementsAre("Debug: Connecting to ServiceRegistry: [::1]:80",
                                       "Warning: caught exception in connect: Connection refused"));
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
