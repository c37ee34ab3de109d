/*
 * Checks that ElementGeneric splits an element URI into service, resource and UUID, refuses URIs
 * without exactly those three path segments, checks text parts against the UUID, and takes its
 * data from other objects by copy or move. The URI cases run as a parameterized suite, each under
 * a LogRecorder, so the logged error text is checked along with the thrown message. The other
 * tests build elements from text parts or from a PlainObject made by testing::plainObject.
 */
#include "Data/ElementGeneric.h"

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "Data/AttributeValueStringable.h"
#include "DataTestObjects.h"
#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace Data {
namespace {

using testing::PlainObject;
using testing::plainObject;
using testing::Text;
using testing::UUID_A;
using testing::UUID_B;

const std::string UUID_UPPER = "ABCDEF00-0000-4000-8000-000000000000";
// The one line the log must hold after a rejected URI; the test compares the whole recorded log
// with it.
const std::string INVALID_PATH =
  "Error: Failed to get Element infos from invalid path - needs to be in format: <service>/<resource>/<uuid>";

// One URI text and whether ElementGeneric must accept it.
struct UriCase
{
  std::string uri;
  bool valid;
};

class ElementUriTest : public ::testing::TestWithParam<UriCase>
{
};

TEST_P(ElementUriTest, TakesExactlyThreeSegmentsAsServiceResourceAndUuid)
{
  const UriCase& c = GetParam();
  Zuno::testing::LogRecorder log;
  if (!c.valid)
  {
    try
    {
      // Built only for its exception; reaching FAIL means the URI was accepted.
      ElementGeneric(Poco::URI(c.uri), "n", 3);
      FAIL() << c.uri;
    }
    catch (const Poco::InvalidArgumentException& e)
    {
      EXPECT_EQ("Invalid Element URI", e.message());
    }
    EXPECT_EQ(std::vector<std::string>{INVALID_PATH}, log.lines());
    return;
  }
  const ElementGeneric element(Poco::URI(c.uri), "n", 3);
  EXPECT_EQ("svc", element.getServiceName());
  EXPECT_EQ("res", element.getResourceName());
  EXPECT_EQ(Poco::UUID(UUID_A), element.getId());
  // Every accepted form comes back as "/svc/res/<uuid>": the leading slash, doubled or trailing
  // slashes, host, query and fragment are not kept.
  EXPECT_EQ("/svc/res/" + UUID_A, element.getUri().toString());
  EXPECT_EQ("n", element.getName());
  EXPECT_TRUE(log.lines().empty());
}

// Accepted are a missing leading slash, a trailing slash, doubled slashes and a full URL with
// host, query and fragment; refused are two segments and four.
INSTANTIATE_TEST_SUITE_P(Cases, ElementUriTest,
                         ::testing::Values(UriCase{"svc/res/" + UUID_A, true}, UriCase{"/svc/res/" + UUID_A + "/", true},
                                           UriCase{"//svc//res//" + UUID_A, true},
                                           UriCase{"http://host:8/svc/res/" + UUID_A + "?x=1#f", true},
                                           UriCase{"/svc/" + UUID_A, false}, UriCase{"/api/svc/res/" + UUID_A, false}));

TEST(ElementTest, AnUpperCaseUuidSegmentStaysInTheUriButMustBeLowerCaseWhenGivenAsText)
{
  const ElementGeneric fromUri(Poco::URI("/svc/res/" + UUID_UPPER), "n", -1);
  EXPECT_EQ("/svc/res/" + UUID_UPPER, fromUri.getUri().toString());
  EXPECT_EQ(Poco::toLower(UUID_UPPER), fromUri.getId().toString());

  const ElementGeneric fromText("svc", "res", "n", Poco::toLower(UUID_UPPER), -1);
  EXPECT_EQ("svc", fromText.getServiceName());
  // An upper-case UUID text and a service name holding '?' both fail the comparison with the UUID
  // and throw DataException; text that is no UUID at all throws SyntaxException instead.
  for (const auto& parts : std::vector<std::pair<std::string, std::string>>{{"svc", UUID_UPPER}, {"s?c", UUID_A}})
  {
    try
    {
      ElementGeneric(parts.first, "res", "n", parts.second, -1);
      FAIL() << parts.first << " " << parts.second;
    }
    catch (const Poco::DataException& e)
    {
      EXPECT_EQ("Invalid XObject - URI and UUID mismatch", e.message());
    }
  }
  EXPECT_THROW(ElementGeneric("svc", "res", "n", std::string("nope"), -1), Poco::SyntaxException);
}

TEST(ElementTest, ACopiedElementSharesNothingAndAMovedOneTakesTheAttributes)
{
  PlainObject source = plainObject("thing", UUID_A, 6);
  const ElementGeneric copied(source);
  EXPECT_EQ(6, copied.id());
  EXPECT_EQ("svc", copied.getServiceName());
  source.getAttributeContainer().setValue(XObjectBase::KEY_NAME, Text("renamed"));
  // Renaming the source after the copy does not reach the copy.
  EXPECT_EQ("thing", copied.getName());

  const ElementGeneric moved(std::move(source));
  EXPECT_EQ(6, moved.id());
  // After the move the source is left with id -1 and no attributes.
  EXPECT_EQ(-1, source.id());
  EXPECT_EQ(0u, source.size());
  EXPECT_EQ("renamed", moved.getName());
  EXPECT_EQ("res", moved.getResourceName());

  const ElementGeneric fromBase(static_cast<const ElementBase&>(moved));
  EXPECT_EQ("svc", fromBase.getServiceName());
  // Copied and moved both report id 6, yet one registration is expected under it.
  EXPECT_EQ(1u, XObjectBase::registeredCount(6));
}

}  // namespace
}  // namespace Data
}  // namespace Zuno
