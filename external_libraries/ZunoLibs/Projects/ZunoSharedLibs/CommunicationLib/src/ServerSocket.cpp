/*
 * Builds a listening socket around a ServerSocketImpl, so that accepted connections pass through
 * the client connection manager; init hands the implementation the manager before it binds and
 * listens.
 */
#include "ServerSocket.h"

#include <Poco/Bugcheck.h>
#include <Poco/Net/SocketAddress.h>

#include "ClientConnectionManager.h"
#include "ServerSocketImpl.h"

namespace Zuno {
namespace Net {

ServerSocket::ServerSocket(const Poco::SharedPtr<ClientConnectionManager>& manager, const std::string& address,
                           std::uint16_t port, int backlog)
  : Poco::Net::ServerSocket(new ServerSocketImpl(), true)
{
  init(manager, address, port, backlog);
}

// Neither binds nor listens; init must follow.
ServerSocket::ServerSocket(ServerSocketImpl* implementation) : Poco::Net::ServerSocket(implementation, true)
{
}

ServerSocket::~ServerSocket() = default;

void ServerSocket::init(const Poco::SharedPtr<ClientConnectionManager>& manager, const std::string& address,
                        std::uint16_t port, int backlog) const
{
  // A socket built on another implementation throws here instead of listening without the manager.
  auto* implementation = dynamic_cast<ServerSocketImpl*>(impl());
  if (implementation == nullptr)
  {
    throw Poco::BugcheckException("ServerSocket needs a ServerSocketImpl");
  }
  // Set before bind and listen, so the implementation holds the manager before any connection can
  // arrive.
  implementation->setClientConnectionManager(manager);
  implementation->bind(Poco::Net::SocketAddress(address, port), true, false);
  implementation->listen(backlog);
}

}  // namespace Net
}  // namespace Zuno
