/*
 * Thin wrappers over the POSIX socket calls, each returning the system's result, plus a peer
 * lookup that turns getpeername's address into text and a port.
 */
#include "SocketFunctionImpl.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include "Logging/Log.h"

namespace Zuno {
namespace Net {

int SocketFunctionImpl::accept(int descriptor, sockaddr* address, std::uint32_t* length)
{
  // socklen_t and the caller's 32-bit length are different types, so the size goes through a
  // local. accept updates that local to the size it wrote, and the value is copied back.
  socklen_t size = length != nullptr ? static_cast<socklen_t>(*length) : 0;
  const int result = ::accept(descriptor, address, length != nullptr ? &size : nullptr);
  if (length != nullptr)
  {
    *length = static_cast<std::uint32_t>(size);
  }
  return result;
}

std::int64_t SocketFunctionImpl::recv(int descriptor, void* buffer, std::uint64_t length, int flags)
{
  return ::recv(descriptor, buffer, static_cast<std::size_t>(length), flags);
}

std::int64_t SocketFunctionImpl::send(int descriptor, const void* data, std::uint64_t length, int flags)
{
  return ::send(descriptor, data, static_cast<std::size_t>(length), flags);
}

int SocketFunctionImpl::close(int descriptor)
{
  return ::close(descriptor);
}

SocketFunctionImpl::PeerInformation SocketFunctionImpl::getPeerInformation(int descriptor)
{
  PeerInformation peer;
  sockaddr_storage address{};
  socklen_t length = sizeof(address);
  // On failure the default record is returned: empty address text and port 0.
  if (::getpeername(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
  {
    ZUNO_LOG_WARNING << "Could not get peer address." << '\n';
    return peer;
  }
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET)
  {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    // An address inet_ntop cannot render leaves the text empty. A family other than IPv4 or IPv6
    // leaves the whole record at its defaults.
    peer.address = ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof(text)) != nullptr ? text : "";
    peer.port = v4->sin_port;
  }
  else if (address.ss_family == AF_INET6)
  {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    peer.address = ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof(text)) != nullptr ? text : "";
    peer.port = v6->sin6_port;
  }
  return peer;
}

}  // namespace Net
}  // namespace Zuno
