/*
 * Routes each incoming request. It names the worker thread after the client port and logs the
 * request line and headers through redacting helpers. It stores any X-SWID value in the client's
 * connection record, then picks the WebSocket or HTTP handler by the Upgrade header. The WebSocket
 * connection manager is fetched lazily from the service locator and cached under the mutex once
 * found.
 */
#include "GenericRequestHandlerFactory.h"

#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/String.h>

#include "ApplicationServices/ApplicationServices.h"
#include "ClientConnectionManager.h"
#include "Http/Header.h"
#include "Logging/Log.h"
#include "Util/DebugUtils.h"
#include "Websocket/WebSocketGenericRequestHandler.h"
#include "Websocket/WebsocketConnectionManager.h"

namespace Zuno {
namespace Net {

namespace {

const std::string HEADER_SWID = "X-SWID";
const std::string HEADER_UPGRADE = "Upgrade";

/// Records the software id of the request's client in its connection record.
void recordSoftwareId(const Poco::Net::HTTPServerRequest& request, const std::string& swid)
{
  // A missing manager, a missing record or a refused update is only logged, and the request is
  // still handled.
  const std::string client = request.clientAddress().toString();
  ZUNO_LOG_INFO << "Received X-SWID header for connection " << client << ": " << Logging::clientText(swid) << '\n';
  Poco::SharedPtr<ClientConnectionManager> connections = ApplicationServices::getService<ClientConnectionManager>();
  if (!connections)
  {
    ZUNO_LOG_ERROR << "Unable to access ClientConnectionManager! Can not update connection infos!" << '\n';
    return;
  }
  ClientConnectionInformation information;
  if (!connections->getClientInfo(request.clientAddress(), information))
  {
    ZUNO_LOG_ERROR << "Connection info was not found for " << client << '\n';
    return;
  }
  // Only the software id changes; everything else is the copy just read. updateClientData
  // therefore refuses only when a different id was stored first.
  information.swid = swid;
  if (!connections->updateClientData(information))
  {
    ZUNO_LOG_ERROR << "Failed to update connection info for " << information.address.toString() << '\n';
  }
}

}  // namespace

RequestHandlerFactoryBase::RequestHandlerFactoryBase() = default;

RequestHandlerFactoryBase::~RequestHandlerFactoryBase() = default;

Poco::Net::HTTPRequestHandler* RequestHandlerFactoryBase::createRequestHandler(
  const Poco::Net::HTTPServerRequest& request)
{
  // For example, client port 50000 names the thread SvDisp50000.
  DebugUtils::setThreadName("SvDisp" + std::to_string(request.clientAddress().port()),
                            "RequestHandlerFactory::createRequestHandler");
  ZUNO_LOG_INFO << "HTTP Request " << request.clientAddress().toString() << " > " << request.serverAddress().toString()
                << ": " << request.getMethod() << " " << Logging::clientText(request.getURI()) << " "
                << request.getVersion() << '\n';
  for (const auto& field : request)
  {
    ZUNO_LOG_TRACE << field.first << ": " << Logging::clientText(Header::loggableValue(field.first, field.second))
                   << '\n';
  }
  // Poco compares header names without regard to case and finds the first occurrence.
  if (request.has(HEADER_SWID))
  {
    recordSoftwareId(request, request.get(HEADER_SWID));
  }
  // The default "" avoids a lookup failure when the header is absent. The comparison ignores case,
  // so both "WebSocket" and "websocket" select the upgrade handler.
  if (Poco::icompare(request.get(HEADER_UPGRADE, ""), "websocket") == 0)
  {
    return createWebsocketRequestHandler();
  }
  return createHttpRequestHandler();
}

Poco::Net::HTTPRequestHandler* RequestHandlerFactoryBase::createWebsocketRequestHandler()
{
  // Runs before the handler is built, so a manager registered after this factory was created is
  // still found.
  loadPrerequisite();
  return new WebSocketGenericRequestHandler(webSocketConnectionManager());
}

void RequestHandlerFactoryBase::loadPrerequisite()
{
  // Fast path: once a manager is held, the locator is not asked again.
  if (webSocketConnectionManager())
  {
    return;
  }
  // The lookup runs outside the mutex. The field is set only while it is still empty, so racing
  // threads keep the first manager found, and a null result lets the next upgrade try again.
  const Poco::SharedPtr<WebsocketConnectionManager> found = ApplicationServices::getService<WebsocketConnectionManager>();
  qev::MutexLock lock(m_mutex);
  if (!m_webSocketConnectionManager)
  {
    m_webSocketConnectionManager = found;
  }
}

Poco::SharedPtr<WebsocketConnectionManager> RequestHandlerFactoryBase::webSocketConnectionManager() const
{
  qev::MutexLock lock(m_mutex);
  // Returns a copy, so the caller keeps its reference after the lock is released.
  return m_webSocketConnectionManager;
}

}  // namespace Net
}  // namespace Zuno
