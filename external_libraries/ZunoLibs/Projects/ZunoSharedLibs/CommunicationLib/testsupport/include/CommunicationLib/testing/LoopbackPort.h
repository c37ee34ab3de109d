#pragma once

#include <atomic>
#include <cstdint>

#include <unistd.h>

#include <Poco/Net/NetException.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>

namespace Zuno {
namespace Net {
namespace testing {

/// A TCP port on [::1] that nobody listens on at the moment of the call. It lies below the range
/// the kernel hands to connecting clients (32768 and up by default): a port of that range, free
/// when probed, may be taken by a client of a test running beside this one before the server
/// binds it. The engine's own port, 29700, is left out. Each process walks the range from a
/// start of its own.
inline std::uint16_t freeLoopbackPort()
{
  constexpr unsigned FIRST = 20000;
  constexpr unsigned COUNT = 9000;  // up to 28999
  static std::atomic<unsigned> next{static_cast<unsigned>(::getpid()) * 7919u};
  for (unsigned tries = 0; tries < COUNT; ++tries)
  {
    const auto port = static_cast<std::uint16_t>(FIRST + next++ % COUNT);
    try
    {
      // Bound as the servers bind, without sharing the port: a listening server makes it fail.
      Poco::Net::ServerSocket probe;
      probe.bind(Poco::Net::SocketAddress("::1", port), true, false);
      probe.listen();
      return port;
    }
    catch (const Poco::Net::NetException&)
    {
      // In use: the next one.
    }
  }
  Poco::Net::ServerSocket probe(Poco::Net::SocketAddress("::1", 0));
  return probe.address().port();
}

}  // namespace testing
}  // namespace Net
}  // namespace Zuno
