#pragma once

#include <cstdint>
#include <string>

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
};

}  // namespace Zuno
