/*
 * Wraps Poco's stream socket both as the listening socket and as each accepted connection socket.
 * acceptConnection takes a descriptor from accept and asks the shared client connection manager
 * whether to admit it. It then builds a connection socket through createConnectionSocket and
 * passes the manager on, so that the connection's close removes its record. A receive deadline set
 * through ReceiveDeadline bounds both receiveBytes and poll. The listening socket waits for
 * connections with poll(2) on the socket and an event counter, until stopAccepting writes to that
 * counter.
 */
#include "ServerSocketImpl.h"

#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <string>

#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>

#include "ClientConnectionManager.h"
#include "Logging/Log.h"
#include "SocketFunctionImpl.h"
#include "Util/DebugUtils.h"

namespace Zuno {
namespace Net {

// The counter starts at zero, so a wait for a connection blocks until a client arrives or
// stopAccepting adds to it. It is non-blocking, so a write at the counter's maximum fails instead
// of hanging.
ServerSocketImpl::ServerSocketImpl() : m_acceptWake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
  if (m_acceptWake < 0)
  {
    // error throws for the errno, so a listening socket never exists without its wake counter.
    error(errno);
  }
}

ServerSocketImpl::ServerSocketImpl(int descriptor) : Poco::Net::StreamSocketImpl(descriptor)
{
  m_peerSocketAddress = Poco::Net::StreamSocketImpl::peerAddress();
}

ServerSocketImpl::~ServerSocketImpl()
{
  try
  {
    close();
  }
  catch (...)
  {
    // A destructor must not throw; close only fails on a descriptor that is gone already.
  }
  if (m_acceptWake >= 0)
  {
    ::close(m_acceptWake);
  }
}

Poco::Net::SocketImpl* ServerSocketImpl::acceptConnection(Poco::Net::SocketAddress& clientAddress)
{
  if (sockfd() == POCO_INVALID_SOCKET)
  {
    throw Poco::Net::InvalidSocketException();
  }
  const Poco::Net::SocketAddress serverAddress = address();
  DebugUtils::setThreadName("HttpSv" + std::to_string(serverAddress.port()), "SSLServerSocketImpl::acceptConnection");
  if (m_clientConnectionManager.isNull())
  {
    throw Poco::NullPointerException("ClientConnectionManager is not available!");
  }

  sockaddr_storage buffer{};
  std::uint32_t length = 0;
  int descriptor = -1;
  // accept is retried when a signal interrupts it. length is reset on each pass because accept
  // overwrites it with the size of the address it wrote.
  do
  {
    length = sizeof(buffer);
    descriptor = SocketFunctionImpl::accept(sockfd(), reinterpret_cast<sockaddr*>(&buffer), &length);
  } while (descriptor < 0 && errno == EINTR);
  // errno is saved at once, because the manager calls and logging below may change it before it is
  // reported.
  const int acceptError = errno;

  // Closes an accepted descriptor before throwing, so a refused client never keeps one. error
  // throws, so no code after a refuse call runs.
  const auto refuse = [descriptor](int code, const std::string& text) {
    if (descriptor >= 0)
    {
      SocketFunctionImpl::close(descriptor);
    }
    error(code, text);
  };

  // The limit is checked before accept's own result, so once the limit is reached even a failed
  // accept is reported as refused.
  if (m_clientConnectionManager->isMaxConnectionCountReached())
  {
    ZUNO_LOG_ERROR << "Socket limit reached, no connections accepted anymore." << '\n';
    refuse(ECONNREFUSED, "Socket limit reached.");
  }
  if (descriptor < 0)
  {
    error(acceptError);
  }

  clientAddress = Poco::Net::SocketAddress(reinterpret_cast<const sockaddr*>(&buffer), static_cast<poco_socklen_t>(length));
  ZUNO_LOG_DEBUG << "New connection from " << clientAddress.toString() << " to " << serverAddress.toString() << '\n';

  ClientConnectionInformation information;
  information.address = clientAddress;
  information.serverPort = serverAddress.port();
  // Any peer that is not on loopback is marked external, and the WebSocket upgrade handler exempts
  // that kind from its one-connection limit.
  if (!clientAddress.host().isLoopback())
  {
    information.clientType = SystemExternal;
    information.clientIdText = "unidentified external client";
  }

  if (!m_clientConnectionManager->isReadyForConnections())
  {
    refuse(ECONNREFUSED, "Not ready for connections yet.");
  }

  // A client gone before this point makes the peer query of the new socket throw; the
  // half-built socket closes the descriptor on its way out.
  ServerSocketImpl* connection = createConnectionSocket(descriptor, information);
  if (connection == nullptr)
  {
    refuse(ECONNABORTED, "Failed to create connection socket");
  }
  // The new socket holds no manager yet, so releasing it closes the descriptor without removing
  // any record.
  if (!m_clientConnectionManager->addConnection(information))
  {
    connection->release();  // closes the descriptor
    error(ECONNREFUSED, "New connection was denied.");
  }
  // The manager is handed over only after addConnection succeeded, so only admitted connections
  // remove a record when they close.
  connection->m_clientConnectionManager = m_clientConnectionManager;
  return connection;
}

ServerSocketImpl* ServerSocketImpl::createConnectionSocket(int descriptor, ClientConnectionInformation& information) const
{
  information.connectionMark = 0;
  return new ServerSocketImpl(descriptor);
}

void ServerSocketImpl::setClientConnectionManager(const Poco::SharedPtr<ClientConnectionManager>& manager)
{
  m_clientConnectionManager = manager;
}

void ServerSocketImpl::close()
{
  ZUNO_LOG_TRACE << "close ServerSocketImpl" << '\n';
  if (!m_clientConnectionManager.isNull())
  {
    // Dropped at the first close, so the record goes once even when the destructor closes again.
    Poco::SharedPtr<ClientConnectionManager> manager;
    manager.swap(m_clientConnectionManager);
    manager->removeConnection(m_peerSocketAddress);
  }
  else
  {
    ZUNO_LOG_TRACE << "closed without connection manager" << '\n';
  }
  if (sockfd() == POCO_INVALID_SOCKET)
  {
    return;
  }
  try
  {
    // The sending side only: another descriptor of the socket (a lingering WebSocket
    // connection's) still reads what the peer sends.
    shutdownSend();
  }
  catch (const Poco::Exception& exception)
  {
    // A peer that has reset the connection leaves nothing to shut down: an ordinary end.
    const Poco::Message::Priority priority =
      exception.code() == ENOTCONN ? Poco::Message::PRIO_DEBUG : Poco::Message::PRIO_INFORMATION;
    ZUNO_LOG_STATEMENT(priority) << "ServerSocketImpl: shutdown caught \"" << exception.what() << " - "
                                 << exception.message() << "\" (Socket probably already invalid.)" << '\n';
  }
  Poco::Net::StreamSocketImpl::close();
}

Poco::Timespan ServerSocketImpl::untilDeadline() const
{
  // For example, a deadline 300 ms away gives 300000 µs. A deadline already past gives a negative
  // difference, which is clamped to 0.
  const Poco::Timestamp::TimeDiff left = m_deadline - Poco::Timestamp();
  return Poco::Timespan(left > 0 ? left : 0);
}

int ServerSocketImpl::receiveBytes(void* buffer, int length, int flags)
{
  if (m_hasDeadline)
  {
    const Poco::Timespan left = untilDeadline();
    // Zero left means the deadline has passed, so there is no wait at all. Otherwise the wait for
    // input is bounded by the time left, and Poco's blocking read only runs on a socket that is
    // ready.
    if (left.totalMicroseconds() == 0 || !waitFor(left, SELECT_READ | SELECT_ERROR))
    {
      throw Poco::TimeoutException("No input before the receive deadline");
    }
  }
  return Poco::Net::StreamSocketImpl::receiveBytes(buffer, length, flags);
}

bool ServerSocketImpl::poll(const Poco::Timespan& timeout, int mode)
{
  // Only a pure read wait on the listening socket goes to the endless wait for a connection, since
  // only that socket has a wake counter. The timeout is ignored there.
  if (m_acceptWake >= 0 && mode == SELECT_READ)
  {
    return waitForConnection();
  }
  if (m_hasDeadline && (mode & SELECT_READ) != 0)
  {
    const Poco::Timespan left = untilDeadline();
    // The shorter of the two bounds wins. With 100 ms left and a 5 s timeout, the wait lasts at
    // most 100 ms and then returns false.
    return waitFor(left < timeout ? left : timeout, mode);
  }
  return waitFor(timeout, mode);
}

bool ServerSocketImpl::waitFor(const Poco::Timespan& timeout, int mode)
{
  const int descriptor = sockfd();
  if (descriptor == POCO_INVALID_SOCKET)
  {
    throw Poco::Net::InvalidSocketException();
  }
  pollfd wanted{};
  wanted.fd = descriptor;
  wanted.events = static_cast<short>(((mode & SELECT_READ) != 0 ? POLLIN : 0) |
                                     ((mode & SELECT_WRITE) != 0 ? POLLOUT : 0) |
                                     ((mode & SELECT_ERROR) != 0 ? POLLPRI : 0));
  const Poco::Timestamp start;
  Poco::Timespan left = timeout;
  for (;;)
  {
    // Rounded up: a wait cut to 0 ms short of its end would spin.
    const Poco::Timespan::TimeDiff milliseconds = std::max<Poco::Timespan::TimeDiff>(0, (left.totalMicroseconds() + 999) / 1000);
    // For example, 1500 µs rounds up to 2 ms. A wait longer than INT_MAX milliseconds is capped at
    // INT_MAX.
    const int ready = ::poll(&wanted, 1, static_cast<int>(std::min<Poco::Timespan::TimeDiff>(milliseconds, INT_MAX)));
    if (ready >= 0)
    {
      // Errors and hang-ups count as ready: the read that follows reports them.
      return ready > 0;
    }
    if (errno != EINTR)
    {
      error(errno);
    }
    // After a signal, the time left is recomputed from the start, so repeated interrupts never
    // stretch the total wait.
    const Poco::Timespan::TimeDiff waited = start.elapsed();
    left = waited < timeout.totalMicroseconds() ? Poco::Timespan(timeout.totalMicroseconds() - waited) : Poco::Timespan(0);
  }
}

bool ServerSocketImpl::waitForConnection()
{
  const int descriptor = sockfd();
  if (descriptor == POCO_INVALID_SOCKET)
  {
    throw Poco::Net::InvalidSocketException();
  }
  pollfd wanted[2]{};
  wanted[0].fd = descriptor;
  wanted[0].events = POLLIN;
  wanted[1].fd = m_acceptWake;
  wanted[1].events = POLLIN;
  int ready = 0;
  do
  {
    ready = ::poll(wanted, 2, -1);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0)
  {
    error(errno);
  }
  if ((wanted[1].revents & POLLIN) != 0)
  {
    // The wake stays readable: every later wait ends at once, until the server's loop sees its
    // stop flag (set right after the wake).
    ::sched_yield();
    // The wake wins even when a connection is pending at the same moment.
    return false;
  }
  return (wanted[0].revents & POLLIN) != 0;
}

void ServerSocketImpl::stopAccepting()
{
  const std::uint64_t one = 1;
  // Writes the 8-byte value that eventfd requires. The counter is never read back, so once written
  // it stays set.
  if (m_acceptWake >= 0 && ::write(m_acceptWake, &one, sizeof one) < 0)
  {
    // Only a counter at its maximum refuses, and then the wake is readable already.
  }
}

void ServerSocketImpl::setReceiveDeadline(const Poco::Timestamp& deadline)
{
  m_deadline = deadline;
  m_hasDeadline = true;
}

void ServerSocketImpl::clearReceiveDeadline()
{
  // Only the flag is dropped; the old timestamp stays but is ignored.
  m_hasDeadline = false;
}

ReceiveDeadline::ReceiveDeadline(Poco::Net::SocketImpl* socket, const Poco::Timespan& timeout)
  : m_socket(dynamic_cast<ServerSocketImpl*>(socket))
{
  // dynamic_cast yields null for any other socket kind, so on such a socket the object does
  // nothing.
  if (m_socket != nullptr)
  {
    // The deadline is absolute, fixed at construction, so every read made while this object lives
    // shares one time budget.
    m_socket->setReceiveDeadline(Poco::Timestamp() + timeout);
  }
}

ReceiveDeadline::~ReceiveDeadline()
{
  if (m_socket != nullptr)
  {
    m_socket->clearReceiveDeadline();
  }
}

Poco::Net::SocketAddress ServerSocketImpl::peerAddress()
{
  return m_peerSocketAddress;
}

bool ServerSocketImpl::secure() const
{
  return false;
}

}  // namespace Net
}  // namespace Zuno
