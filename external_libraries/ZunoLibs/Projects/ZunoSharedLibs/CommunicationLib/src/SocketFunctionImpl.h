#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Zuno {
namespace Net {

/// The POSIX socket calls of the accepting server socket, one place to replace them in tests.
/// Each passes its arguments through and returns the system's result unchanged.
class SocketFunctionImpl
{
public:
  struct PeerInformation
  {
    std::string address;
    /// As the socket layer delivers it (network byte order).
    std::int32_t port = 0;
  };

  static int accept(int descriptor, sockaddr* address, std::uint32_t* length);
  static std::int64_t recv(int descriptor, void* buffer, std::uint64_t length, int flags);
  static std::int64_t send(int descriptor, const void* data, std::uint64_t length, int flags);
  static int close(int descriptor);

  /// The peer's address text and port; logs "Could not get peer address." and returns an empty
  /// record when the system cannot tell.
  static PeerInformation getPeerInformation(int descriptor);
};

}  // namespace Net
}  // namespace Zuno
