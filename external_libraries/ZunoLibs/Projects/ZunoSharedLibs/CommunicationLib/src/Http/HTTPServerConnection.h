#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>

#include <Poco/BasicEvent.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/TCPServerConnection.h>
#include <Poco/Net/TCPServerConnectionFactory.h>

#include "Http/ServerParams.h"
#include "ThreadSafety/Mutex.h"

namespace Poco {
namespace Net {
class HTTPRequest;
class HTTPServerRequestImpl;
class HTTPServerSession;
}  // namespace Net
}  // namespace Poco

namespace Zuno {
namespace Net {

class ConnectionSession;
class ServerSocketImpl;

/// One client connection of a web-interface HTTP server, served from its start to its close on
/// one worker thread of the server's pool: its requests are read and handed to the request
/// handlers as by Poco's own server connection, with every wait on the client bounded, so that
/// a slow or malformed client costs its own connection only, and only for a while:
/// - The head of a request (request line and header fields) must come whole within the header
///   time-out (ServerParams), else the connection is closed without an answer.
/// - A chunked body is read strictly (ConnectionSession): broken framing is a malformed body.
/// - A head that cannot be read is answered 400; one whose HTTP version is not 1.0 or 1.1 505
///   (400 when it is no version at all); a Content-Length that is not one decimal number 400;
///   a transfer coding other than chunked 501, and chunked beside a Content-Length 400. Each of
///   these closes the connection; no handler sees such a request.
/// - "100 Continue" is left to whoever reads the body (HttpRequest sends it then), so that a
///   request refused on its head is answered without its body being asked for.
/// - Before the next request of a kept-alive connection, what the handler left unread of the
///   body is read and dropped (a little, within the body time-out); more, and the connection
///   closes.
/// - A connection that ends after an answer is shut down for sending first, and what the client
///   still sends is read and dropped for the linger time-out, so that the client, maybe still
///   sending its body, reads the answer before the close instead of a reset.
/// - A send to a client that does not read fails after the server's time-out (Poco's
///   HTTPServerParams, 60 s by default).
///
/// The server's stop (the connection factory's serverStopped event) with abort shuts the socket
/// down at once; without abort it lets a request being handled finish and closes the
/// connection afterwards (an idle connection at once).
///
/// Threads: run on a worker of the server's pool; onServerStopped on the thread that stops the
/// server. m_mutex guards m_stopped and m_busy; it is never held while a request is read or
/// handled.
class HTTPServerConnectionFactory;

class HTTPServerConnection : public Poco::Net::TCPServerConnection
{
public:
  /// The connection factory outlives its connections (Poco's dispatcher holds it until its
  /// last connection has ended).
  HTTPServerConnection(const Poco::Net::StreamSocket& socket, ServerParams::Ptr params,
                       Poco::Net::HTTPRequestHandlerFactory::Ptr handlers, HTTPServerConnectionFactory& connections);
  ~HTTPServerConnection() override;

  void run() override;

  /// The status that refuses a request head read whole (version, Content-Length, transfer
  /// coding), HTTP_OK for a head that may be served.
  static Poco::Net::HTTPResponse::HTTPStatus checkHead(const Poco::Net::HTTPRequest& head);

private:
  enum class Next
  {
    Request,  ///< kept alive: the next request may come
    Close,    ///< closed after an answer
    Drop      ///< closed without more ado: the client left, was late, or the socket went on
  };

  Next serveRequest(ConnectionSession& session) QEV_EXCLUDES(m_mutex);
  /// What the handler left of a kept-alive request's body; false when it could not all go.
  bool dropRestOfBody(Poco::Net::HTTPServerRequestImpl& request);
  void linger();
  static void sendError(Poco::Net::HTTPServerSession& session, Poco::Net::HTTPResponse::HTTPStatus status);
  void onServerStopped(const bool& abortCurrent) QEV_EXCLUDES(m_mutex);
  bool stopped() QEV_EXCLUDES(m_mutex);

  ServerParams::Ptr m_params;
  Poco::Net::HTTPRequestHandlerFactory::Ptr m_handlers;
  HTTPServerConnectionFactory& m_connections;
  /// The socket as the one whose receive deadlines bound each phase; null for another kind.
  ServerSocketImpl* const m_deadlines;
  qev::Mutex m_mutex;
  bool m_stopped QEV_GUARDED_BY(m_mutex) = false;
  bool m_busy QEV_GUARDED_BY(m_mutex) = false;
};

/// Makes the HTTPServerConnection of each connection one server accepted, tells them of the
/// server's stop, and counts the requests they are handling, so that a stop can let those be
/// answered before it cuts them.
///
/// Threads: createConnection on the server's dispatcher threads; serverStopped raised on the
/// thread that stops the server (Poco's event locks itself); the count from the connections'
/// threads, waited for by the stopping thread. m_requestsMutex guards the count alone.
class HTTPServerConnectionFactory : public Poco::Net::TCPServerConnectionFactory
{
public:
  HTTPServerConnectionFactory(ServerParams::Ptr params, Poco::Net::HTTPRequestHandlerFactory::Ptr handlers);

  Poco::Net::TCPServerConnection* createConnection(const Poco::Net::StreamSocket& socket) override;

  /// The server stops; the argument: abort the requests being handled.
  Poco::BasicEvent<const bool> serverStopped;

  void requestBegins() QEV_EXCLUDES(m_requestsMutex);
  void requestEnds() QEV_EXCLUDES(m_requestsMutex);
  /// Waits until no connection handles a request, at most for limit; true when none does.
  bool waitForRequests(std::chrono::milliseconds limit) QEV_EXCLUDES(m_requestsMutex);

private:
  qev::Mutex m_requestsMutex;
  std::condition_variable m_requestsEnded;
  std::size_t m_requests QEV_GUARDED_BY(m_requestsMutex) = 0;
  ServerParams::Ptr m_params;
  Poco::Net::HTTPRequestHandlerFactory::Ptr m_handlers;
};

}  // namespace Net
}  // namespace Zuno
