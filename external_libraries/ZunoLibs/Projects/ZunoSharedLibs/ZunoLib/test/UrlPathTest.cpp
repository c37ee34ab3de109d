/*
 * Tests UrlPath, which parses a request URL into service, resource and element parts, removes a
 * leading /api/v1/ prefix, and classifies the path by a Characteristic. The parameterized grammar
 * cases check each parsed URL's parts, kind and isValid, which holds exactly when the kind is not
 * INVALID. Other tests cover the protocol constants, decoded query parameters, the case rules of
 * the comparisons, the level of each kind, error logging for an unknown kind, and the ordering
 * that lets UrlPath serve as a std::map key. ServiceRegistryConnection appears here only for its
 * address and port constants.
 */
#include "Command/UrlPath.h"
#include "ServiceRegistryConnection.h"

#include <set>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "Logging/CompoundLogChannel.h"
#include "Logging/Log.h"
#include "Logging/testing/RecordingChannel.h"

namespace Zuno {
namespace Command {
namespace {

const std::string UUID_TEXT = "4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11";

// These are the expected kind and parts for one URL. Parts are checked even for INVALID results,
// because parsing may fill some parts before it rejects the path.
struct PathCase
{
  std::string url;
  UrlPath::Characteristic characteristic;
  std::string service;
  std::string resource;
  std::string element;
};

class UrlPathGrammarTest : public ::testing::TestWithParam<PathCase>
{
};

TEST_P(UrlPathGrammarTest, SplitsAndClassifiesThePath)
{
  const PathCase& c = GetParam();
  const UrlPath path(c.url);
  EXPECT_EQ(c.characteristic, path.getCharacteristic()) << c.url;
  EXPECT_EQ(c.service, path.getService()) << c.url;
  EXPECT_EQ(c.resource, path.getResource()) << c.url;
  EXPECT_EQ(c.element, path.getElement()) << c.url;
  EXPECT_EQ(c.characteristic != UrlPath::INVALID, path.isValid());
}

// /api/v1/ alone is the root, but /api/v1 without the trailing slash is not stripped and reads as
// service api with resource v1. id and $id are reserved, while upper-case ID is an ordinary
// service name. spec and $spec both mean the specification, whereas $accessrights is a plain
// resource. Under cdn an element need not be a UUID. A $ inside a name, a space, a non-UUID
// element, accessrights as an element, or four parts all make the path INVALID.
INSTANTIATE_TEST_SUITE_P(
  Urls, UrlPathGrammarTest,
  ::testing::Values(
    PathCase{"/", UrlPath::ROOT, "", "", ""}, PathCase{"", UrlPath::ROOT, "", "", ""},
    PathCase{"/api/v1/", UrlPath::ROOT, "", "", ""},
    PathCase{"/api/v1", UrlPath::RESOURCE, "api", "v1", ""},
    PathCase{"/api/v1/id", UrlPath::ROOT_ID, "", "", ""}, PathCase{"/api/v1/$id", UrlPath::ROOT_ID, "", "", ""},
    PathCase{"/api/v1/ID", UrlPath::SERVICE, "ID", "", ""}, PathCase{"/svc", UrlPath::SERVICE, "svc", "", ""},
    PathCase{"/api/v1/sv c", UrlPath::INVALID, "", "", ""},
    PathCase{"/svc/res", UrlPath::RESOURCE, "svc", "res", ""},
    PathCase{"/api/v1/svc/res", UrlPath::RESOURCE, "svc", "res", ""},
    PathCase{"/api/v1/svc/$spec", UrlPath::SERVICE_SPEC, "svc", "$spec", ""},
    PathCase{"/api/v1/svc/spec", UrlPath::SERVICE_SPEC, "svc", "spec", ""},
    PathCase{"/api/v1/svc/id", UrlPath::SERVICE_ID, "svc", "", ""},
    PathCase{"/api/v1/svc/$accessrights", UrlPath::RESOURCE, "svc", "$accessrights", ""},
    PathCase{"/api/v1/svc/re$s", UrlPath::INVALID, "svc", "", ""},
    PathCase{"/api/v1/s$vc/res", UrlPath::INVALID, "", "", ""},
    PathCase{"/api/v1/svc/res/" + UUID_TEXT, UrlPath::ELEMENT, "svc", "res", UUID_TEXT},
    PathCase{"/api/v1/svc/res/notauuid", UrlPath::INVALID, "svc", "res", "notauuid"},
    PathCase{"/api/v1/cdn/res/logo.png", UrlPath::ELEMENT, "cdn", "res", "logo.png"},
    PathCase{"/api/v1/svc/res/accessrights", UrlPath::INVALID, "svc", "res", "accessrights"},
    PathCase{"/api/v1/svc/res/$id", UrlPath::RESOURCE_ID, "svc", "res", ""},
    PathCase{"/api/v1/svc/res/spec", UrlPath::RESOURCE_SPEC, "svc", "res", ""},
    PathCase{"/api/v1/s$/res/" + UUID_TEXT, UrlPath::INVALID, "", "", ""},
    PathCase{"/api/v1/a/b/c/d", UrlPath::INVALID, "", "", ""}));

TEST(UrlPathTest, ProtocolConstantsHaveTheirFixedValues)
{
  // Query keys start with $, the wildcard is %, and %25 is that wildcard percent-encoded.
  EXPECT_EQ("/api/v1/", UrlPath::URI_ROOT_API);
  EXPECT_EQ((std::vector<std::string>{"$q", "$fields", "$sortby", "$offset", "$limit", "$expand", "%", "%25"}),
            (std::vector<std::string>{UrlPath::QUERY_FREETEXT_SEARCH, UrlPath::QUERY_FIELDS, UrlPath::QUERY_SORTBY,
                                      UrlPath::QUERY_PAGING_OFFSET, UrlPath::QUERY_PAGING_LIMIT, UrlPath::QUERY_EXPAND,
                                      UrlPath::QUERY_WILDCARD, UrlPath::QUERY_WILDCARD_HTML}));
  EXPECT_EQ("::1", ServiceRegistryConnection::ADDRESS);
  EXPECT_EQ(80, ServiceRegistryConnection::PORT);
}

TEST(UrlPathTest, AnUnparsableUrlTextRaisesTheUriSyntaxError)
{
  // A URL the URI parser cannot read lets Poco's SyntaxException escape the constructor.
  EXPECT_THROW(UrlPath("http://[::1"), Poco::SyntaxException);
}

TEST(UrlPathTest, QueryParametersKeepTheirOrderAndSurviveAnInvalidPath)
{
  // Query parsing does not depend on path validity. Repeated keys keep every value in URL order,
  // and keys and values are percent-decoded, so %24q becomes $q and x%25y becomes x%y.
  const UrlPath path("/api/v1/a/b/c/d?a=1&b=3&a=2&%24q=x%25y");
  EXPECT_FALSE(path.isValid());
  EXPECT_EQ((std::vector<std::string>{"1", "2"}), path.getQueryParameters("a"));
  EXPECT_TRUE(path.hasQueryParameter("b"));
  EXPECT_FALSE(path.hasQueryParameter("c"));
  EXPECT_TRUE(path.getQueryParameters("c").empty());
  EXPECT_EQ((std::vector<std::string>{"x%y"}), path.getQueryParameters(UrlPath::QUERY_FREETEXT_SEARCH));
  // The full list keeps all four pairs in their original order, both a entries included.
  const auto all = path.getQueryParameters();
  ASSERT_EQ(4u, all.size());
  EXPECT_EQ("b", all[1].first);
  EXPECT_EQ("2", all[2].second);
}

TEST(UrlPathTest, PartComparisonsIgnoreCaseButEqualityDoesNot)
{
  const UrlPath lower("/api/v1/svc/res");
  const UrlPath upper("/api/v1/SVC/res");
  EXPECT_TRUE(lower.isServiceEqual("SVC"));
  EXPECT_TRUE(lower.isResourceEqual("Res"));
  EXPECT_FALSE(lower.isServiceEqual("svc2"));
  // Equality compares the parts case-sensitively, unlike the isServiceEqual and isResourceEqual
  // helpers.
  EXPECT_FALSE(lower == upper);
  EXPECT_TRUE(lower != upper);
  // The prefix and the query are not part of the identity.
  EXPECT_TRUE(lower == UrlPath("/svc/res?x=1"));
}

TEST(UrlPathTest, LevelsAndKeywordKinds)
{
  // The levels are 0 for root kinds, 1 for service kinds, 2 for resource kinds, 3 for element and
  // -1 for invalid. compareCharacteristic returns the second level minus the first, so SERVICE (1)
  // to ELEMENT (3) gives 2.
  EXPECT_EQ(-1, UrlPath::getCharacteristicLevel(UrlPath::INVALID));
  EXPECT_EQ(0, UrlPath::getCharacteristicLevel(UrlPath::ROOT_ID));
  EXPECT_EQ(1, UrlPath::getCharacteristicLevel(UrlPath::SERVICE_RESERVED));
  EXPECT_EQ(2, UrlPath::getCharacteristicLevel(UrlPath::RESOURCE_SPEC));
  EXPECT_EQ(3, UrlPath::getCharacteristicLevel(UrlPath::ELEMENT));
  EXPECT_EQ(2, UrlPath::compareCharacteristic(UrlPath::SERVICE, UrlPath::ELEMENT));
  EXPECT_EQ(-2, UrlPath::compareCharacteristic(UrlPath::ELEMENT, UrlPath::SERVICE));

  // Only the enum values 2, 4, 5, 6, 8 and 9 count as reserved keywords; values outside the enum,
  // such as 0x0FFFFFFF, must not.
  const std::set<std::uint32_t> keywords{2, 4, 5, 6, 8, 9};
  for (std::uint32_t value : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 0x0FFFFFFFu})
  {
    EXPECT_EQ(keywords.count(value) == 1, UrlPath::isReservedKeyword(static_cast<UrlPath::Characteristic>(value)))
      << value;
  }
  EXPECT_TRUE(UrlPath("/svc/id").isReservedKeyword());
  EXPECT_FALSE(UrlPath("/svc/res").isReservedKeyword());
}

TEST(UrlPathTest, AnUnknownKindLogsAnErrorAndHasNoLevel)
{
  // Trace level plus a recording channel on the compound channel let the test see both the error
  // and the debug message.
  Logging::Log::SetLogLevel(Poco::Message::PRIO_TRACE, "");
  Poco::AutoPtr<Logging::testing::RecordingChannel> recorder(new Logging::testing::RecordingChannel());
  Logging::Log::GetCompoundLogChannel()->addChannel(recorder);

  // Value 10 is not a known kind, so getCharacteristicLevel logs an error naming the value and
  // returns -1.
  EXPECT_EQ(-1, UrlPath::getCharacteristicLevel(static_cast<UrlPath::Characteristic>(10)));
  ASSERT_EQ(1u, recorder->texts().size());
  EXPECT_NE(std::string::npos, recorder->texts()[0].find("Error: Invalid characteristics found. 10"));

  recorder->clear();
  // Removing the API prefix is logged at debug level.
  UrlPath("/api/v1/svc");
  EXPECT_NE(std::string::npos, recorder->texts().at(0).find("Debug: removed API part of URI"));
}

TEST(UrlPathTest, OrderGoesByLevelThenElementResourceAndService)
{
  // Ordering compares the level first, then the element, resource and service texts, and never the
  // kind itself. A std::map keyed by UrlPath would therefore treat /b and /b/id as one key.
  const UrlPath service("/b");
  const UrlPath serviceId("/b/id");
  const UrlPath resource("/a/r");
  const UrlPath element("/a/r/" + UUID_TEXT);
  const UrlPath otherService("/c");
  EXPECT_TRUE(service < resource);
  EXPECT_FALSE(resource < service);
  EXPECT_TRUE(resource < element);
  EXPECT_TRUE(service < otherService);
  // Equal texts are equivalent whatever their kinds.
  EXPECT_FALSE(service < serviceId);
  EXPECT_FALSE(serviceId < service);
  EXPECT_FALSE(service == serviceId);

  // Iteration follows that order: service /b, service /c, the resource, then the element, giving
  // values 3, 1, 4 and 2.
  std::map<UrlPath, int> byPath{{otherService, 1}, {element, 2}, {service, 3}, {resource, 4}};
  std::vector<int> order;
  for (const auto& entry : byPath)
  {
    order.push_back(entry.second);
  }
  EXPECT_EQ((std::vector<int>{3, 1, 4, 2}), order);
}

}  // namespace
}  // namespace Command
}  // namespace Zuno
