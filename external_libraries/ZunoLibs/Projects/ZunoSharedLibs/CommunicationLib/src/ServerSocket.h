#pragma once

#include <cstdint>
#include <string>

#include <Poco/Net/ServerSocket.h>
#include <Poco/SharedPtr.h>

namespace Zuno {
namespace Net {

class ClientConnectionManager;
class ServerSocketImpl;

/// The listening socket of a web-interface HTTP server: a Poco server socket over a
/// ServerSocketImpl, so that every accepted connection is admitted by the client connection
/// manager.
class ServerSocket : public Poco::Net::ServerSocket
{
public:
  /// Binds to address and port (address reuse only, never port reuse, so two servers cannot
  /// share a port) and listens. Bind and listen failures leave as Poco's exceptions.
  ServerSocket(const Poco::SharedPtr<ClientConnectionManager>& manager, const std::string& address, std::uint16_t port,
               int backlog);
  /// Wraps an existing implementation; the socket takes it over.
  explicit ServerSocket(ServerSocketImpl* implementation);
  ~ServerSocket() override;

  /// Gives the implementation the manager, binds and listens; Poco::BugcheckException when the
  /// implementation is no ServerSocketImpl.
  void init(const Poco::SharedPtr<ClientConnectionManager>& manager, const std::string& address, std::uint16_t port,
            int backlog) const;
};

}  // namespace Net
}  // namespace Zuno
