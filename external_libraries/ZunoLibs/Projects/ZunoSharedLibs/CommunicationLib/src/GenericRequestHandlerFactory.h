#pragma once

#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/SharedPtr.h>

#include "ThreadSafety/Mutex.h"

namespace Zuno {
namespace Net {

class WebsocketConnectionManager;

/// The base of the request-handler factories of the web-interface servers: for every request it
/// names the serving thread, logs the request (confidential header values redacted), records the
/// client's software id from "X-SWID" in its connection record, and hands a WebSocket upgrade
/// to the WebSocket upgrade handler and every other request to the derived factory's HTTP
/// handler. The software id is only recorded; nothing is granted by it.
///
/// Threads: createRequestHandler runs on the worker threads of all servers sharing the factory,
/// in parallel; m_mutex guards the WebSocket connection manager found in the service locator.
class RequestHandlerFactoryBase : public Poco::Net::HTTPRequestHandlerFactory
{
public:
  RequestHandlerFactoryBase();
  ~RequestHandlerFactoryBase() override;

  /// The handler of the request, owned by the caller.
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& request) override;

  /// The handler of a plain HTTP request.
  virtual Poco::Net::HTTPRequestHandler* createHttpRequestHandler() = 0;

  /// The handler of a WebSocket upgrade: the upgrade handler on the WebSocket connection
  /// manager of the service locator; its constructor throws Poco::NullPointerException while
  /// there is none.
  virtual Poco::Net::HTTPRequestHandler* createWebsocketRequestHandler();

protected:
  /// Fetches the WebSocket connection manager from the service locator while none is held.
  void loadPrerequisite() QEV_EXCLUDES(m_mutex);

  Poco::SharedPtr<WebsocketConnectionManager> webSocketConnectionManager() const QEV_EXCLUDES(m_mutex);

private:
  mutable qev::Mutex m_mutex;
  Poco::SharedPtr<WebsocketConnectionManager> m_webSocketConnectionManager QEV_GUARDED_BY(m_mutex);
};

}  // namespace Net
}  // namespace Zuno
