#pragma once

#include <Poco/Net/Socket.h>
#include <Poco/Net/SocketImpl.h>

/// An anonymous pipe that looks like a socket, so that a socket reactor can watch it beside
/// real sockets: the socket's descriptor (the one the reactor polls) is the read end.
///
/// Threads: one writer and one reader at a time; no lock of its own.
class PipeSocketImpl : public Poco::Net::SocketImpl
{
public:
  /// Opens the pipe; Poco::CreateFileException "anonymous pipe" when that fails.
  PipeSocketImpl();

  void close() override;
  void shutdownReceive() override;
  void shutdownSend() override;
  /// Writes to the write end (flags ignored); retried when interrupted by a signal.
  int sendBytes(const void* buffer, int length, int flags = 0) override;
  /// Reads from the read end (flags ignored); 0 once the write end is closed and the pipe empty.
  int receiveBytes(void* buffer, int length, int flags = 0) override;
  int sendTo(const void* buffer, int length, const Poco::Net::SocketAddress& address, int flags = 0) override;
  int receiveFrom(void* buffer, int length, Poco::Net::SocketAddress& address, int flags = 0) override;
  /// Bytes readable without blocking.
  int available() override;

  void ioctl(poco_ioctl_request_t request, int& argument);
  void ioctl(poco_ioctl_request_t request, void* argument);

  int readDescriptor() const { return _readfd; }
  int writeDescriptor() const { return _writefd; }

protected:
  /// Closes both ends that are still open (each exactly once).
  ~PipeSocketImpl() override;

  void init(int af) override;

private:
  int _readfd;
  int _writefd;
};
