#pragma once

#include <string>

#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocketImpl.h>
#include <Poco/SharedPtr.h>

#include "ClientConnectionInformation.h"

namespace Zuno {
namespace Net {

class ClientConnectionManager;

/// A stream socket that passes every connection it accepts through the client connection
/// manager before the server sees it, and whose connection sockets remove their record when
/// they close (as HTTP connection or as WebSocket alike).
///
/// The listening socket holds the manager from ServerSocket::init on; a connection socket only
/// once the manager admitted it. The peer address of a connection socket is read once, when it
/// is created, and handed out without a system call afterwards.
///
/// Threads: acceptConnection runs on the accept thread of its server; a connection socket is
/// used and closed by one thread at a time (the server's worker, later the WebSocket threads).
/// No lock of its own: the manager locks itself.
class ServerSocketImpl : public Poco::Net::StreamSocketImpl
{
public:
  /// No descriptor yet: a listening socket before its bind.
  ServerSocketImpl();
  /// A connection socket over an accepted descriptor; reads the peer address at once and throws
  /// Poco's error when the socket has no peer (the descriptor is then closed).
  explicit ServerSocketImpl(int descriptor);

  /// Accepts the next connection and admits it through the manager. A refused connection is
  /// closed at once and reported by exception: "Socket limit reached." (limit reached), "Not
  /// ready for connections yet." (no server started), "New connection was denied." (the
  /// manager refused the record), each a Poco::Net::ConnectionRefusedException.
  Poco::Net::SocketImpl* acceptConnection(Poco::Net::SocketAddress& clientAddress) override;

  /// Removes the connection's record (once) and closes the descriptor.
  void close() override;

  /// The client address read when the connection socket was created; the wildcard address on
  /// a listening socket.
  Poco::Net::SocketAddress peerAddress() override;

  bool secure() const override;

  /// Sets information's connectionMark to 0 and returns a new connection socket over the
  /// descriptor (owned by the caller).
  virtual ServerSocketImpl* createConnectionSocket(int descriptor, ClientConnectionInformation& information) const;

  /// Gives the listening socket its manager; called by ServerSocket::init.
  void setClientConnectionManager(const Poco::SharedPtr<ClientConnectionManager>& manager);

protected:
  ~ServerSocketImpl() override;

private:
  Poco::SharedPtr<ClientConnectionManager> m_clientConnectionManager;
  Poco::Net::SocketAddress m_peerSocketAddress;
};

}  // namespace Net
}  // namespace Zuno
