/*
 * Checks how VersionCheck matches the version named in a request's Accept header against the
 * versions a service declares. Each case builds a fake POST request, optionally sets Accept, and
 * asks acceptedVersionMatches, directly or through the accepted helper.
 */
#include "VersionCheck.h"

#include <string>
#include <vector>

#include <Poco/Exception.h>
#include <gtest/gtest.h>

#include "CommunicationLib/testing/FakeServerExchange.h"

namespace Zuno {
namespace Service {
namespace {

using Net::testing::FakeServerRequest;

bool accepted(const std::string& accept, const VersionCheck::Versions& versions)
{
  FakeServerRequest request("POST", "/svc/res");
  // An empty text leaves Accept unset, so those cases test a request with no header at all.
  if (!accept.empty())
  {
    request.set("Accept", accept);
  }
  return VersionCheck::acceptedVersionMatches(request, versions);
}

std::string vendor(const std::string& version)
{
  return "application/vnd.zuno.v" + version + "+json";
}

TEST(VersionCheckTest, ASingleServiceVersionServesOlderPatchesOfItsMinor)
{
  const VersionCheck::Versions served{"1.2.3"};
  // With "1.2.3" served, a request matches only the same major and minor with a patch of 3 or
  // below.
  for (const char* version : {"1.2.0", "1.2.3"})
  {
    EXPECT_TRUE(accepted(vendor(version), served)) << version;
  }
  for (const char* version : {"1.2.4", "1.3.0", "2.2.3", "0.2.3"})
  {
    EXPECT_FALSE(accepted(vendor(version), served)) << version;
  }
  // The vendor type is found among other media types and after a q parameter.
  EXPECT_TRUE(accepted("text/html, " + vendor("1.2.1") + ";q=0.9", served));
  EXPECT_FALSE(accepted("text/html, " + vendor("1.3.1"), served));
  // The SharedVersions overload applies the same patch rule.
  const VersionCheck::SharedVersions shared{new std::string("1.2.3")};
  FakeServerRequest request("POST", "/svc/res");
  request.set("Accept", vendor("1.2.4"));
  EXPECT_FALSE(VersionCheck::acceptedVersionMatches(request, shared));
}

TEST(VersionCheckTest, ARequestNamingNoReadableVersionIsAlwaysServed)
{
  for (const std::string& accept : {std::string(), std::string("application/json"), std::string("*/*"),
                                    vendor("1.2.99999999999"), std::string("application/vnd.zuno.V1.2.3+json")})
  {
    EXPECT_TRUE(accepted(accept, {})) << accept;
    EXPECT_TRUE(accepted(accept, {"9.9.9", "8.8.8"})) << accept;
  }
}

TEST(VersionCheckTest, AServiceMustDeclareExactlyOneReadableVersion)
{
  // A readable request against no declared version throws, against two throws NotImplemented, and
  // against an unreadable one is refused.
  EXPECT_THROW(accepted(vendor("1.2.3"), {}), Poco::RuntimeException);
  EXPECT_THROW(accepted(vendor("1.2.3"), {"1.2.3", "1.2.4"}), Poco::NotImplementedException);
  EXPECT_FALSE(accepted(vendor("1.2.3"), {"1.two.3"}));
}

TEST(VersionCheckTest, VersionTextsHaveThreeUnsignedParts)
{
  VersionCheck::VersionTuple version;
  // A trailing dot still parses, and the three parts are kept.
  EXPECT_TRUE(VersionCheck::parseVersionString("1.2.3.", version));
  EXPECT_EQ(3u, version.patch);
  // 4294967296 is one past what 32 unsigned bits hold.
  for (const char* text : {"1..3", "1.2", "1.2.3.4", "1.-2.3", "", "4294967296.0.0"})
  {
    EXPECT_FALSE(VersionCheck::parseVersionString(text, version)) << text;
  }
  EXPECT_EQ("{\"type\":\"error\",\"code\":404,\"message\":\"Requested version not implemented\"}",
            VersionCheck::msgVersionNotImplemented);
}

}  // namespace
}  // namespace Service
}  // namespace Zuno
