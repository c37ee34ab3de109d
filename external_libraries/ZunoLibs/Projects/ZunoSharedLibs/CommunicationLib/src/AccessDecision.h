#pragma once

#include <string>

namespace Poco {
namespace Net {
class IPAddress;
class SocketAddress;
}  // namespace Net
}  // namespace Poco

namespace Zuno {
namespace Net {

/// Whether a client may change a service's data (an HTTP POST or DELETE) or subscribe to it.
/// Fails closed: a peer on this machine (a loopback address) may; any other peer only when an
/// IRequestAuthoriser is installed in the service locator and accepts the "Authorization"
/// value the client sent. Without a value, without an authoriser, or when it throws, the
/// peer is refused.
///
/// Threads: stateless; any thread. The locator protects itself.
class AccessDecision
{
public:
  /// The request header (and WebSocket member) that carries the client's credentials.
  static const std::string AUTHORIZATION;

  /// authorization: the value the client sent, empty when it sent none. A refusal is logged
  /// with the peer, never with the value.
  static bool allows(const Poco::Net::SocketAddress& peer, const std::string& authorization);

  /// ::1, 127.0.0.0/8, and those written as IPv4-mapped IPv6 addresses.
  static bool isLoopback(const Poco::Net::IPAddress& address);
};

}  // namespace Net
}  // namespace Zuno
