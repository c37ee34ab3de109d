/*
 * Keeps a Poco socket handle on a PipeSocketImpl only: every way of giving it an implementation
 * checks the type and throws Poco::InvalidArgumentException for any other, and each transfer or
 * bind call is handed straight to the implementation, so reads and writes reach the pipe's two
 * ends.
 */
#include "PipeSocket.h"

#include <Poco/Exception.h>

namespace {
// Runs before the base is built or assigned, so a foreign implementation is refused before the
// handle ever holds it.
const Poco::Net::Socket& compatible(const Poco::Net::Socket& socket)
{
  if (dynamic_cast<PipeSocketImpl*>(socket.impl()) == nullptr)
  {
    throw Poco::InvalidArgumentException("Cannot assign incompatible socket");
  }
  return socket;
}
}  // namespace

PipeSocket::PipeSocket() : Poco::Net::Socket(new PipeSocketImpl()) {}

PipeSocket::PipeSocket(const Poco::Net::Socket& other) : Poco::Net::Socket(compatible(other)) {}

PipeSocket::PipeSocket(Poco::Net::SocketImpl* impl) : Poco::Net::Socket(impl)
{
  // Here the base has already taken the implementation when the check throws.
  if (dynamic_cast<PipeSocketImpl*>(impl) == nullptr)
  {
    throw Poco::InvalidArgumentException("Cannot assign incompatible socket");
  }
}

PipeSocket::~PipeSocket() = default;

PipeSocket& PipeSocket::operator=(const Poco::Net::Socket& other)
{
  Poco::Net::Socket::operator=(compatible(other));
  return *this;
}

void PipeSocket::connect(const Poco::Net::SocketAddress& address)
{
  impl()->connect(address);
}

void PipeSocket::bind(const Poco::Net::SocketAddress& address, bool reuseAddress)
{
  impl()->bind(address, reuseAddress);
}

void PipeSocket::bind(const Poco::Net::SocketAddress& address, bool reuseAddress, bool reusePort)
{
  impl()->bind(address, reuseAddress, reusePort);
}

int PipeSocket::sendBytes(const void* buffer, int length, int flags)
{
  return impl()->sendBytes(buffer, length, flags);
}

int PipeSocket::receiveBytes(void* buffer, int length, int flags)
{
  return impl()->receiveBytes(buffer, length, flags);
}

int PipeSocket::sendTo(const void* buffer, int length, const Poco::Net::SocketAddress& address, int flags)
{
  // Reaches the same pipe write as sendBytes; the implementation ignores the address.
  return impl()->sendTo(buffer, length, address, flags);
}

int PipeSocket::receiveFrom(void* buffer, int length, Poco::Net::SocketAddress& address, int flags)
{
  return impl()->receiveFrom(buffer, length, address, flags);
}
