#pragma once

#include <cstdint>

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

namespace Zuno {
namespace Net {
namespace testing {

/// A TCP port on [::1] that nobody listens on at the moment of the call.
inline std::uint16_t freeLoopbackPort()
{
  Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("::1", 0));
  return probe.address().port();
}

}  // namespace testing
}  // namespace Net
}  // namespace Zuno
