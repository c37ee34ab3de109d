#pragma once

#include <cstdint>
#include <string>

#include <Poco/Net/SocketAddress.h>

namespace Zuno {
namespace Net {

/// The kinds of client the host reports. Kinds 0 to 2 are the vehicle's own clients, which the
/// WebSocket upgrade limits to one socket per identity; the others are not limited.
enum ClientType : std::uint32_t
{
  Unknown = 0,
  Internal = 1,
  InternalSuperuser = 2,
  ProxyApp = 3,
  ContainerApp = 4,
  SystemExternal = 5
};

/// What is known of one client connection. Kind, id and software id are recorded as the host
/// and the client state them; nothing grants access by them.
struct ClientConnectionInformation
{
  /// The client's address and port; its text is the record's key.
  Poco::Net::SocketAddress address;
  /// Local port of the server that accepted the connection.
  std::uint16_t serverPort = 0;
  /// A ClientType value: at admission 0 for a loopback client and 5 for any other, the host's
  /// answer from the first ClientConnectionManager::getClientInfo on.
  std::uint32_t clientType = Unknown;
  std::uint32_t clientId = 0;
  /// 0 on plain sockets; stored and handed back unchanged.
  std::uint32_t connectionMark = 0;
  /// Empty for a new loopback client, "unidentified external client" for a new client of
  /// another host, the decimal clientId once the host was asked.
  std::string clientIdText;
  /// Software id from the request header "X-SWID"; once set, it can only be confirmed.
  std::string swid;
};

}  // namespace Net
}  // namespace Zuno
