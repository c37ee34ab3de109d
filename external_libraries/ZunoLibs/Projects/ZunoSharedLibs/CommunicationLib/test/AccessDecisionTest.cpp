/*
 * Unit tests for AccessDecision::allows, the check that lets a peer in or refuses it. A loopback
 * peer is always let in. Any other peer is refused unless an IRequestAuthoriser is stored in the
 * ApplicationServices locator; when one is, that authoriser decides. FixedAuthoriser is placed in
 * the locator by install(). It records every value it is asked about, so the tests can show which
 * requests reach it. LogRecorder captures the log lines so the tests can check what a refusal
 * writes.
 */
#include "AccessDecision.h"

#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

#include <Poco/Net/SocketAddress.h>
#include <gtest/gtest.h>

#include "ApplicationServices/ApplicationServices.h"
#include "IRequestAuthoriser.h"
#include "Logging/testing/LogRecorder.h"

namespace Zuno {
namespace Net {
namespace {

// Accepts one value; throws for "boom"; remembers what it was asked.
class FixedAuthoriser : public IRequestAuthoriser
{
public:
  // The value is recorded before the throw, so a failing call still shows up in asked.
  bool accepts(const Poco::Net::SocketAddress&, const std::string& authorization) const override
  {
    asked.push_back(authorization);
    if (authorization == "boom")
    {
      throw std::runtime_error("authoriser broke");
    }
    return authorization == "Bearer good";
  }
  // Mutable because accepts() is const in the interface and must still record each call.
  mutable std::vector<std::string> asked;
};

class AccessDecisionTest : public ::testing::Test
{
protected:
  // Clears the locator so an authoriser installed by one test is not seen by the next.
  void TearDown() override { ApplicationServices::clear(); }

  FixedAuthoriser& install()
  {
    // The locator keeps this shared pointer, so the returned reference stays valid until TearDown
    // clears it.
    Poco::SharedPtr<IRequestAuthoriser> authoriser(new FixedAuthoriser());
    ApplicationServices::getLocator()->insert(&typeid(IRequestAuthoriser), Poco::Any(authoriser));
    // This cast is valid because the object was created as a FixedAuthoriser just above.
    return static_cast<FixedAuthoriser&>(*authoriser);
  }

  Zuno::testing::LogRecorder log;
};

// The loopback cases include the whole 127/8 range and the IPv4-mapped form. The unspecified
// address, link-local, unique-local and mapped non-loopback addresses are all refused.
TEST_F(AccessDecisionTest, LoopbackPeersAreAllowedAndOthersRefusedWithoutAnAuthoriser)
{
  const struct
  {
    const char* peer;
    bool allowed;
  } cases[] = {
    {"[::1]:50000", true},
    {"127.0.0.1:50000", true},
    {"127.8.9.10:50000", true},
    {"[::ffff:127.0.0.1]:50000", true},
    {"[fd00::1]:50000", false},
    {"[fe80::1]:50000", false},
    {"[::ffff:10.0.0.1]:50000", false},
    {"10.0.0.1:50000", false},
    {"[::]:50000", false},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(c.allowed, AccessDecision::allows(Poco::Net::SocketAddress(c.peer), "Bearer good")) << c.peer;
  }
}

TEST_F(AccessDecisionTest, AnInstalledAuthoriserDecidesForOtherPeersAndFailsClosed)
{
  FixedAuthoriser& authoriser = install();
  const Poco::Net::SocketAddress remote("[fd00::1]:50000");

  EXPECT_TRUE(AccessDecision::allows(remote, "Bearer good"));
  EXPECT_FALSE(AccessDecision::allows(remote, "Bearer bad"));
  EXPECT_FALSE(AccessDecision::allows(remote, "boom"));
  // An empty value is refused without the authoriser being asked, as the check on asked below
  // shows.
  EXPECT_FALSE(AccessDecision::allows(remote, ""));
  EXPECT_TRUE(AccessDecision::allows(Poco::Net::SocketAddress("[::1]:50000"), ""));

  // "boom" is listed because accepts() records the value before it throws.
  EXPECT_EQ((std::vector<std::string>{"Bearer good", "Bearer bad", "boom"}), authoriser.asked)
    << "neither an empty value nor a loopback peer is put to the authoriser";
}

TEST_F(AccessDecisionTest, ARefusalIsLoggedWithThePeerAndNeverWithTheValue)
{
  install();
  AccessDecision::allows(Poco::Net::SocketAddress("[fd00::1]:50000"), "Bearer secret-token");
  AccessDecision::allows(Poco::Net::SocketAddress("[fd00::1]:50001"), "boom");

  // A throwing authoriser gives an error line with the exception text and then the usual refusal
  // warning. The token never appears in any line.
  EXPECT_EQ((std::vector<std::string>{"Warning: Access refused for [fd00::1]:50000",
                                      "Error: Authoriser failed for [fd00::1]:50001: authoriser broke",
                                      "Warning: Access refused for [fd00::1]:50001"}),
            log.lines());
}

}  // namespace
}  // namespace Net
}  // namespace Zuno
