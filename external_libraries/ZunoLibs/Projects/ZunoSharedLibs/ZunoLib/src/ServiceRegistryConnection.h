#pragma once

#include <cstdint>
#include <string>

#include <Poco/SharedPtr.h>

namespace Poco {
namespace Net {
class StreamSocket;
}
}  // namespace Poco

namespace Zuno {

/// Where the local service registry listens: the service hosting's registry client connects
/// to ADDRESS and PORT.
class ServiceRegistryConnection
{
public:
  ServiceRegistryConnection() = delete;

  /// "::1", the IPv6 loopback address.
  static const std::string ADDRESS;
  static constexpr std::uint16_t PORT = 80;

  /// A socket connected to the registry (a blocking connect on the caller's thread), or an
  /// empty pointer, with a warning when the connection failed and an error line for any other
  /// failure (such as a time-out). Keeps no state: any thread.
  static Poco::SharedPtr<Poco::Net::StreamSocket> connect();
};

}  // namespace Zuno
