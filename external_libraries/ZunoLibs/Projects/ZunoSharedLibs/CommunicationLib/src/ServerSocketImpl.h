#pragma once

#include <string>

#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocketImpl.h>
#include <Poco/SharedPtr.h>
#include <Poco/Timespan.h>
#include <Poco/Timestamp.h>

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
/// A connection socket may carry a receive deadline: while one is set, no read of it and no
/// wait for its input lasts past that moment, whatever the waits of the code reading it. The HTTP
/// server sets one for the head of each request and the body reader for the body, so that a
/// client sending a byte now and then cannot hold its connection's thread longer than the phase
/// allows.
///
/// Threads: acceptConnection and the wait for a connection run on the accept thread of its
/// server, stopAccepting on the thread that stops the server; a connection socket is
/// used and closed by one thread at a time (the server's worker, later the WebSocket threads),
/// which alone sets and reads its deadline; the server's stop may shut it down from another
/// thread. No lock of its own: the manager locks itself.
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

  /// Removes the connection's record (once), ends the stream towards the peer and closes the
  /// descriptor; another descriptor of the socket keeps the connection open and may read on. A
  /// shutdown that fails because the peer has reset the connection is a debug line; any other
  /// failure an info line.
  void close() override;

  /// The client address read when the connection socket was created; the wildcard address on
  /// a listening socket.
  Poco::Net::SocketAddress peerAddress() override;

  bool secure() const override;

  /// Waits at most until the receive deadline, if one is set, then reads; Poco::TimeoutException
  /// once the deadline has passed without input.
  int receiveBytes(void* buffer, int length, int flags = 0) override;
  /// A wait for input (SELECT_READ) ends at the receive deadline, if one is set, at the latest.
  /// On a listening socket a wait for a connection has no time-out: it ends with a connection
  /// or with stopAccepting, so that an idle server's accept thread never wakes.
  bool poll(const Poco::Timespan& timeout, int mode) override;
  /// Listening socket: ends the wait for a connection, and every later one at once (false);
  /// called right before the server's accept loop is told to stop.
  void stopAccepting();

  /// No read of this socket waits past the deadline until clearReceiveDeadline.
  void setReceiveDeadline(const Poco::Timestamp& deadline);
  void clearReceiveDeadline();

  /// Sets information's connectionMark to 0 and returns a new connection socket over the
  /// descriptor (owned by the caller).
  virtual ServerSocketImpl* createConnectionSocket(int descriptor, ClientConnectionInformation& information) const;

  /// Gives the listening socket its manager; called by ServerSocket::init.
  void setClientConnectionManager(const Poco::SharedPtr<ClientConnectionManager>& manager);

protected:
  ~ServerSocketImpl() override;

private:
  /// What is left until the receive deadline (never negative).
  Poco::Timespan untilDeadline() const;
  /// Poco's poll with one poll(2) on the descriptor, where Poco's makes and closes an epoll
  /// set on every call (the HTTP server waits so before every request it reads).
  bool waitFor(const Poco::Timespan& timeout, int mode);
  bool waitForConnection();

  Poco::SharedPtr<ClientConnectionManager> m_clientConnectionManager;
  Poco::Net::SocketAddress m_peerSocketAddress;
  bool m_hasDeadline = false;
  Poco::Timestamp m_deadline;
  /// Listening socket only: an event counter that ends the waits for a connection; -1 else.
  int m_acceptWake = -1;
};

/// Sets the receive deadline of a connection socket for the life of the object and clears it
/// when the object goes; does nothing on a socket that is no ServerSocketImpl.
class ReceiveDeadline
{
public:
  ReceiveDeadline(Poco::Net::SocketImpl* socket, const Poco::Timespan& timeout);
  ~ReceiveDeadline();
  ReceiveDeadline(const ReceiveDeadline&) = delete;
  ReceiveDeadline& operator=(const ReceiveDeadline&) = delete;

private:
  ServerSocketImpl* m_socket;
};

}  // namespace Net
}  // namespace Zuno
