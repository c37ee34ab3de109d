#include "Http/HTTPServerConnection.h"

#include <cstddef>
#include <istream>
#include <memory>

#include <Poco/Ascii.h>
#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponseImpl.h>
#include <Poco/Net/HTTPServerSession.h>
#include <Poco/Net/NetException.h>
#include <Poco/String.h>
#include <Poco/Timestamp.h>

#include "Http/ConnectionSession.h"
#include "Http/RequestConnection.h"
#include "ServerSocketImpl.h"

namespace Zuno {
namespace Net {

namespace {

using Answer = Poco::Net::HTTPResponse;

const std::string CONTENT_LENGTH = "Content-Length";
const std::string TRANSFER_ENCODING = "Transfer-Encoding";
const std::string CHUNKED = "chunked";

/// What of a kept-alive request's body is read and dropped before its next request at most.
const std::size_t DROPPED_BODY_LIMIT = 64 * 1024;
/// What a closing connection reads and drops while it lingers at most.
const std::size_t LINGER_LIMIT = 1024 * 1024;

/// "HTTP/" DIGIT "." DIGIT (RFC 9112, 2.3).
bool isVersion(const std::string& version)
{
  return version.size() == 8 && version.compare(0, 5, "HTTP/") == 0 && Poco::Ascii::isDigit(version[5]) &&
         version[6] == '.' && Poco::Ascii::isDigit(version[7]);
}

bool isDecimalNumber(const std::string& text)
{
  if (text.empty())
  {
    return false;
  }
  for (const char c : text)
  {
    if (!Poco::Ascii::isDigit(c))
    {
      return false;
    }
  }
  return true;
}

/// How many fields of the name the head has, and the value of the last one.
std::size_t fields(const Poco::Net::HTTPRequest& head, const std::string& name, std::string& value)
{
  std::size_t count = 0;
  for (auto field = head.find(name); field != head.end() && Poco::icompare(field->first, name) == 0; ++field)
  {
    value = field->second;
    ++count;
  }
  return count;
}

}  // namespace

HTTPServerConnection::HTTPServerConnection(const Poco::Net::StreamSocket& socket, ServerParams::Ptr params,
                                           Poco::Net::HTTPRequestHandlerFactory::Ptr handlers,
                                           HTTPServerConnectionFactory& connections)
  : Poco::Net::TCPServerConnection(socket)
  , m_params(std::move(params))
  , m_handlers(std::move(handlers))
  , m_connections(connections)
  , m_deadlines(dynamic_cast<ServerSocketImpl*>(this->socket().impl()))
{
  m_connections.serverStopped += Poco::delegate(this, &HTTPServerConnection::onServerStopped);
}

HTTPServerConnection::~HTTPServerConnection()
{
  // Waits for a stop that is telling this connection right now.
  m_connections.serverStopped -= Poco::delegate(this, &HTTPServerConnection::onServerStopped);
}

Poco::Net::HTTPResponse::HTTPStatus HTTPServerConnection::checkHead(const Poco::Net::HTTPRequest& head)
{
  if (!isVersion(head.getVersion()))
  {
    return Answer::HTTP_BAD_REQUEST;
  }
  if (head.getVersion() != Poco::Net::HTTPMessage::HTTP_1_0 && head.getVersion() != Poco::Net::HTTPMessage::HTTP_1_1)
  {
    return Answer::HTTP_VERSION_NOT_SUPPORTED;
  }
  std::string length;
  const std::size_t lengths = fields(head, CONTENT_LENGTH, length);
  std::string coding;
  const std::size_t codings = fields(head, TRANSFER_ENCODING, coding);
  if (codings > 1 || (codings == 1 && lengths > 0))
  {
    return Answer::HTTP_BAD_REQUEST;
  }
  if (codings == 1 && Poco::icompare(Poco::trim(coding), CHUNKED) != 0)
  {
    return Answer::HTTP_NOT_IMPLEMENTED;
  }
  // Poco has read the one length as a number already (or refused the head).
  if (lengths > 1 || (lengths == 1 && !isDecimalNumber(length)))
  {
    return Answer::HTTP_BAD_REQUEST;
  }
  return Answer::HTTP_OK;
}

void HTTPServerConnection::run()
{
  ConnectionSession session(socket(), m_params);
  // An answer to a client that reads nothing holds the thread this long at the most.
  socket().setSendTimeout(m_params->getTimeout());
  // The first head is due a header time-out after the connection's start, the wait for its
  // first byte included; a later one from its first byte on.
  if (m_deadlines != nullptr)
  {
    m_deadlines->setReceiveDeadline(Poco::Timestamp() + m_params->getHeaderTimeout());
  }
  bool first = true;
  Next next = Next::Drop;
  while (!stopped() && session.hasMoreRequests())
  {
    if (!first && m_deadlines != nullptr)
    {
      m_deadlines->setReceiveDeadline(Poco::Timestamp() + m_params->getHeaderTimeout());
    }
    first = false;
    next = serveRequest(session);
    if (next != Next::Request)
    {
      break;
    }
  }
  if (!session.connected())
  {
    return;  // the socket went on to a WebSocket
  }
  if (m_deadlines != nullptr)
  {
    m_deadlines->clearReceiveDeadline();
  }
  if (next == Next::Close)
  {
    linger();
  }
}

HTTPServerConnection::Next HTTPServerConnection::serveRequest(ConnectionSession& session)
{
  // A request is being handled from its accepted head until the last bytes of its answer have
  // left with the response's stream: a stop waits for it that long before it cuts the
  // connection. Declared before the response, so that it ends after the response is gone.
  class Handling
  {
  public:
    explicit Handling(HTTPServerConnection& connection) : m_connection(connection) {}
    ~Handling()
    {
      if (!m_begun)
      {
        return;
      }
      {
        qev::MutexLock lock(m_connection.m_mutex);
        m_connection.m_busy = false;
      }
      m_connection.m_connections.requestEnds();
    }
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;
    /// False, with nothing begun, once the server has stopped.
    bool begin()
    {
      {
        qev::MutexLock lock(m_connection.m_mutex);
        if (m_connection.m_stopped)
        {
          return false;
        }
        m_connection.m_busy = true;
      }
      m_connection.m_connections.requestBegins();
      m_begun = true;
      return true;
    }

  private:
    HTTPServerConnection& m_connection;
    bool m_begun = false;
  } handling(*this);
  Poco::Net::HTTPServerResponseImpl response(session);
  std::unique_ptr<Poco::Net::HTTPServerRequestImpl> request;
  try
  {
    request.reset(new Poco::Net::HTTPServerRequestImpl(response, session, m_params.get()));
  }
  catch (const Poco::Net::NoMessageException&)
  {
    return Next::Drop;  // closed between two requests
  }
  catch (const Poco::Exception&)
  {
    // A head cut off (late, reset) gets no answer; a malformed one (a line Poco cannot read, a
    // Content-Length it cannot read as a number) 400.
    if (session.networkException() != nullptr)
    {
      return Next::Drop;
    }
    sendError(session, Answer::HTTP_BAD_REQUEST);
    return Next::Close;
  }
  // Poco reads a head on through a failed stream: a head cut off may look complete.
  if (session.networkException() != nullptr)
  {
    return Next::Drop;
  }
  if (m_deadlines != nullptr)
  {
    m_deadlines->clearReceiveDeadline();
  }
  const Answer::HTTPStatus refused = checkHead(*request);
  if (refused != Answer::HTTP_OK)
  {
    sendError(session, refused);
    return Next::Close;
  }
  session.beginRequest(request->getChunkedTransferEncoding());

  response.setDate(Poco::Timestamp());
  response.setVersion(request->getVersion());
  response.setKeepAlive(m_params->getKeepAlive() && request->getKeepAlive() && session.canKeepAlive());
  if (!m_params->getSoftwareVersion().empty())
  {
    response.set("Server", m_params->getSoftwareVersion());
  }
  if (!handling.begin())
  {
    return Next::Drop;
  }
  try
  {
    std::unique_ptr<Poco::Net::HTTPRequestHandler> handler(m_handlers->createRequestHandler(*request));
    if (handler)
    {
      handler->handleRequest(*request, response);
      session.setKeepAlive(m_params->getKeepAlive() && response.getKeepAlive() && session.canKeepAlive());
    }
    else
    {
      sendError(session, Answer::HTTP_NOT_IMPLEMENTED);
    }
  }
  catch (const std::exception&)  // Poco's and any other: a keep-alive client must not wait in vain
  {
    if (!response.sent() && session.connected())
    {
      try
      {
        sendError(session, Answer::HTTP_INTERNAL_SERVER_ERROR);
      }
      catch (...)
      {
        // The client is gone; the first exception tells why.
      }
    }
    throw;
  }
  if (!session.connected())
  {
    return Next::Drop;
  }
  if (!session.getKeepAlive())
  {
    return Next::Close;
  }
  return dropRestOfBody(*request) ? Next::Request : Next::Close;
}

bool HTTPServerConnection::dropRestOfBody(Poco::Net::HTTPServerRequestImpl& request)
{
  // Without a length and without chunks a request has no body (RFC 9112, 6.3).
  if (!request.hasContentLength() && !request.getChunkedTransferEncoding())
  {
    return true;
  }
  const ReceiveDeadline deadline(socket().impl(), m_params->getBodyTimeout());
  std::istream& body = RequestConnection::bodyOf(request);
  char buffer[8192];
  std::size_t dropped = 0;
  while (dropped <= DROPPED_BODY_LIMIT && (body.read(buffer, sizeof(buffer)) || body.gcount() > 0))
  {
    dropped += static_cast<std::size_t>(body.gcount());
  }
  return dropped <= DROPPED_BODY_LIMIT && body.eof() && !body.bad();
}

void HTTPServerConnection::linger()
{
  try
  {
    socket().shutdownSend();
    socket().setReceiveTimeout(m_params->getLingerTimeout());
    const ReceiveDeadline deadline(socket().impl(), m_params->getLingerTimeout());
    char buffer[8192];
    std::size_t dropped = 0;
    int received = 0;
    while (dropped < LINGER_LIMIT && (received = socket().receiveBytes(buffer, sizeof(buffer))) > 0)
    {
      dropped += static_cast<std::size_t>(received);
    }
  }
  catch (const Poco::Exception&)
  {
    // Late, reset or gone: the connection closes all the same.
  }
}

void HTTPServerConnection::sendError(Poco::Net::HTTPServerSession& session, Poco::Net::HTTPResponse::HTTPStatus status)
{
  Poco::Net::HTTPServerResponseImpl response(session);
  response.setVersion(Poco::Net::HTTPMessage::HTTP_1_1);
  response.setStatusAndReason(status);
  response.setKeepAlive(false);
  response.setContentLength(0);
  response.send();
  session.setKeepAlive(false);
}

bool HTTPServerConnection::stopped()
{
  qev::MutexLock lock(m_mutex);
  return m_stopped;
}

void HTTPServerConnection::onServerStopped(const bool& abortCurrent)
{
  qev::MutexLock lock(m_mutex);
  m_stopped = true;
  if (!abortCurrent && m_busy)
  {
    return;  // the request being handled ends the loop when it is answered
  }
  try
  {
    socket().shutdown();
  }
  catch (...)
  {
    // Closed already.
  }
}

HTTPServerConnectionFactory::HTTPServerConnectionFactory(ServerParams::Ptr params,
                                                         Poco::Net::HTTPRequestHandlerFactory::Ptr handlers)
  : m_params(std::move(params)), m_handlers(std::move(handlers))
{
}

Poco::Net::TCPServerConnection* HTTPServerConnectionFactory::createConnection(const Poco::Net::StreamSocket& socket)
{
  return new HTTPServerConnection(socket, m_params, m_handlers, *this);
}

void HTTPServerConnectionFactory::requestBegins()
{
  qev::MutexLock lock(m_requestsMutex);
  ++m_requests;
}

void HTTPServerConnectionFactory::requestEnds()
{
  bool none = false;
  {
    qev::MutexLock lock(m_requestsMutex);
    none = --m_requests == 0;
  }
  if (none)
  {
    m_requestsEnded.notify_all();
  }
}

bool HTTPServerConnectionFactory::waitForRequests(std::chrono::milliseconds limit)
{
  qev::MutexLock lock(m_requestsMutex);
  return lock.waitFor(m_requestsEnded, limit, [this]() QEV_REQUIRES(m_requestsMutex) { return m_requests == 0; });
}

}  // namespace Net
}  // namespace Zuno
