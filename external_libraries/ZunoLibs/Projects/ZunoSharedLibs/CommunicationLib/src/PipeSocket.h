#pragma once

#include <Poco/Net/Socket.h>

#include "PipeSocketImpl.h"

/// A socket over an anonymous pipe (PipeSocketImpl). Connecting and binding fail as the
/// operating system reports them for a pipe.
class PipeSocket : public Poco::Net::Socket
{
public:
  PipeSocket();
  /// Shares the other's implementation; Poco::InvalidArgumentException "Cannot assign
  /// incompatible socket" when it is no pipe.
  PipeSocket(const Poco::Net::Socket& other);
  explicit PipeSocket(Poco::Net::SocketImpl* impl);
  ~PipeSocket() override;

  PipeSocket& operator=(const Poco::Net::Socket& other);

  void connect(const Poco::Net::SocketAddress& address);
  void bind(const Poco::Net::SocketAddress& address, bool reuseAddress = false);
  void bind(const Poco::Net::SocketAddress& address, bool reuseAddress, bool reusePort);
  int sendBytes(const void* buffer, int length, int flags = 0);
  int receiveBytes(void* buffer, int length, int flags = 0);
  int sendTo(const void* buffer, int length, const Poco::Net::SocketAddress& address, int flags = 0);
  int receiveFrom(void* buffer, int length, Poco::Net::SocketAddress& address, int flags = 0);
};
