#pragma once

#include <string>

namespace Poco {
namespace Net {
class SocketAddress;
}
}  // namespace Poco

namespace Zuno {
namespace Net {

/// What an application installs, under this type in the service locator, to let clients that
/// are not on this machine write: it judges the "Authorization" value a client sent. Nothing
/// installs one in this program.
///
/// Threads: called on the HTTP servers' connection threads (writes, before their bodies are
/// read) and on the WebSocket worker (subscriptions), possibly at once; it must not wait for
/// the service's data thread or the WebSocket worker.
class IRequestAuthoriser
{
public:
  virtual ~IRequestAuthoriser() = default;

  /// True when the value lets the peer write or subscribe. An exception counts as a refusal.
  virtual bool accepts(const Poco::Net::SocketAddress& peer, const std::string& authorization) const = 0;
};

}  // namespace Net
}  // namespace Zuno
