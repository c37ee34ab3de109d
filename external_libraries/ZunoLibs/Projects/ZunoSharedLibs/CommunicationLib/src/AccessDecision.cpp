/*
 * Decides whether a peer may change or subscribe to a service's data. A loopback peer passes
 * without credentials. Any other peer must pass through the authoriser from the service locator,
 * and every failure on that path ends in a refusal.
 */
#include "AccessDecision.h"

#include <exception>

#include <Poco/Net/IPAddress.h>
#include <Poco/Net/SocketAddress.h>

#include "ApplicationServices/ApplicationServices.h"
#include "IRequestAuthoriser.h"
#include "Logging/Log.h"

namespace Zuno {
namespace Net {

const std::string AccessDecision::AUTHORIZATION = "Authorization";

namespace {

bool authoriserAccepts(const Poco::Net::SocketAddress& peer, const std::string& authorization)
{
  // An empty value never reaches the authoriser, so a client without credentials is refused
  // without a locator lookup.
  if (authorization.empty())
  {
    return false;
  }
  try
  {
    const Poco::SharedPtr<IRequestAuthoriser> authoriser = ApplicationServices::getService<IRequestAuthoriser>();
    // A null pointer from the locator counts as a refusal, not an error.
    return authoriser && authoriser->accepts(peer, authorization);
  }
  catch (const std::exception& exception)
  {
    // Only the peer and the exception text are logged, never the credential value.
    ZUNO_LOG_ERROR << "Authoriser failed for " << peer.toString() << ": " << exception.what() << '\n';
  }
  catch (...)
  {
    ZUNO_LOG_ERROR << "Authoriser failed for " << peer.toString() << '\n';
  }
  return false;
}

}  // namespace

bool AccessDecision::allows(const Poco::Net::SocketAddress& peer, const std::string& authorization)
{
  // Loopback is tested first, so local peers never depend on an authoriser or on what they sent.
  if (isLoopback(peer.host()) || authoriserAccepts(peer, authorization))
  {
    return true;
  }
  ZUNO_LOG_WARNING << "Access refused for " << peer.toString() << '\n';
  return false;
}

bool AccessDecision::isLoopback(const Poco::Net::IPAddress& address)
{
  if (address.isLoopback())
  {
    return true;
  }
  // An IPv4-mapped address not accepted above is judged by its embedded IPv4 address. Any other
  // address not accepted above is refused.
  if (address.family() != Poco::Net::IPAddress::IPv6 || !address.isIPv4Mapped())
  {
    return false;
  }
  // The last four bytes of ::ffff:a.b.c.d are the IPv4 address.
  const auto* bytes = static_cast<const unsigned char*>(address.addr());
  return bytes[12] == 127;
}

}  // namespace Net
}  // namespace Zuno
