/*
 * Handles a WebSocket upgrade request on the HTTP worker. It looks up the client's record in the
 * client connection manager taken from the application services. Proxy, container and external
 * clients are upgraded freely; all others go through the WebSocket manager's limited path. Every
 * failure is caught here: a handshake error becomes 400 or 426, and any other exception 500. A
 * refusal that is answered before anything was sent also turns keep-alive off.
 */
#include "Websocket/WebSocketGenericRequestHandler.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/WebSocket.h>

#include "ApplicationServices/ApplicationServices.h"
#include "ClientConnectionManager.h"
#include "Logging/Log.h"
#include "Websocket/WebsocketConnectionManager.h"

namespace Zuno {
namespace Net {

namespace {

void answer(Poco::Net::HTTPServerResponse& response, Poco::Net::HTTPResponse::HTTPStatus status)
{
  response.setStatusAndReason(status);
  // A content length of 0 tells the client the answer has no body to wait for.
  response.setContentLength(0);
  response.send();
}

/// The answer to an upgrade that failed with the exception: a request without a valid handshake
/// is 400 (426 for another version than the one spoken here), anything else 500.
Poco::Net::HTTPResponse::HTTPStatus statusOf(const Poco::Exception& failure)
{
  // Only Poco's WebSocketException carries handshake error codes; any other exception counts as a
  // server fault.
  if (dynamic_cast<const Poco::Net::WebSocketException*>(&failure) == nullptr)
  {
    return Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR;
  }
  return failure.code() == Poco::Net::WebSocket::WS_ERR_HANDSHAKE_UNSUPPORTED_VERSION
           ? Poco::Net::HTTPResponse::HTTP_UPGRADE_REQUIRED
           : Poco::Net::HTTPResponse::HTTP_BAD_REQUEST;
}

/// Answers an upgrade that failed before its answer went out, and ends the connection: a
/// keep-alive client would otherwise wait for an answer that never comes.
void refuseUpgrade(Poco::Net::HTTPServerResponse& response, Poco::Net::HTTPResponse::HTTPStatus status)
{
  // A failure after the answer went out cannot be answered a second time, so the response is left
  // as it stands.
  if (response.sent())
  {
    return;
  }
  if (status == Poco::Net::HTTPResponse::HTTP_UPGRADE_REQUIRED)
  {
    // A 426 names the version the server speaks, so the client can retry with it.
    response.set("Sec-WebSocket-Version", Poco::Net::WebSocket::WEBSOCKET_VERSION);
  }
  response.setKeepAlive(false);
  answer(response, status);
}

}  // namespace

WebSocketGenericRequestHandler::WebSocketGenericRequestHandler(const Poco::SharedPtr<WebsocketConnectionManager>& manager)
  : m_manager(manager)
{
  if (!m_manager)
  {
    throw Poco::NullPointerException("WebsocketConnectionManager is not available!");
  }
}

WebSocketGenericRequestHandler::~WebSocketGenericRequestHandler() = default;

void WebSocketGenericRequestHandler::handleRequest(Poco::Net::HTTPServerRequest& request,
                                                   Poco::Net::HTTPServerResponse& response)
{
  // The manager is known to be non-null here, because the constructor checked it.
  registerNewConnection(request, response, m_manager.get());
}

void WebSocketGenericRequestHandler::registerNewConnection(Poco::Net::HTTPServerRequest& request,
                                                           Poco::Net::HTTPServerResponse& response,
                                                           WebsocketConnectionManager* manager)
{
  try
  {
    ZUNO_LOG_DEBUG << "Upgrading connection " << request.clientAddress().toString() << " to use websockets." << '\n';
    if (manager == nullptr)
    {
      ZUNO_LOG_ERROR << "WebsocketConnectionManager not available" << '\n';
      answer(response, Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
      return;
    }
    // The record is looked up by the request's client address. Without a record the client cannot
    // be classified, so the upgrade fails with 500.
    const Poco::SharedPtr<ClientConnectionManager> connections = ApplicationServices::getService<ClientConnectionManager>();
    ClientConnectionInformation client;
    if (!connections || !connections->getClientInfo(request.clientAddress(), client))
    {
      ZUNO_LOG_ERROR << "Client connection information not available" << '\n';
      answer(response, Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
      return;
    }
    if (client.clientType == ProxyApp || client.clientType == ContainerApp || client.clientType == SystemExternal)
    {
      // These kinds skip the one-connection limit.
      manager->acceptConnection(request, response, 0);
      return;
    }
    // False means the manager refused a further connection for this client, which is answered with
    // 409 and an empty body.
    if (!manager->addLimitedConnection(client, request, response))
    {
      ZUNO_LOG_WARNING << request.clientAddress().toString()
                       << " already has an open websocket connection. Connection refused." << '\n';
      response.setStatusAndReason(Poco::Net::HTTPResponse::HTTP_CONFLICT);
      response.setReason("Dude, the highlander principle applies.. I warned you.");
      response.setContentLength(0);
      response.send();
    }
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_WARNING << "WebSocketGenericRequestHandler: exception " << e.displayText() << '\n';
    // The status follows the exception's kind; for example, Poco's unsupported-version handshake
    // code gives 426.
    refuseUpgrade(response, statusOf(e));
  }
  catch (const std::exception& e)
  {
    ZUNO_LOG_WARNING << "WebSocketGenericRequestHandler: exception " << e.what() << '\n';
    refuseUpgrade(response, Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR);
  }
}

}  // namespace Net
}  // namespace Zuno
