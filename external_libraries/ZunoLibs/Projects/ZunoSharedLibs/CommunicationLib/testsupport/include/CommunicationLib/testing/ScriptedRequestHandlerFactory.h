#pragma once

#include <map>
#include <memory>
#include <string>

#include <Poco/Dynamic/Var.h>

#include "GenericRequestHandlerFactory.h"

namespace Zuno {
namespace Net {

class CorsRequestHandler;

namespace testing {

/// The answers a scripted server gives: the data of each resource or element, by its path
/// without the API prefix ("/svc/res", "/svc/res/<uuid>").
struct Script
{
  std::map<std::string, Poco::Dynamic::Var> data;

  /// From a JSON object whose members are the paths and their data; Poco's JSON exceptions
  /// for anything else.
  static Script fromJson(const std::string& text);
};

/// Handles each request the way a web-interface service does, in its order: CORS, content
/// coding, refusal of revalidating methods other than GET and HEAD (412), the request object
/// (400 for a URL or query it refuses or a body that does not decode, 413 for a body too large,
/// 408 for one too late), the method (GET and HEAD
/// answer the script's data or 404, POST answers its JSON body as data, DELETE answers ok, any
/// other method 405), the entity tag (304), and the answer sent once. A WebSocket upgrade goes to
/// the WebSocket connection manager of the service locator: through the libraries' upgrade
/// handler, or, with a ping time-out given, registered with that time-out (the upgrade handler
/// always asks for the default of 60 s).
///
/// Threads: requests run in parallel on the server's workers; the script and the CORS settings
/// are only read.
class ScriptedRequestHandlerFactory : public RequestHandlerFactoryBase
{
public:
  explicit ScriptedRequestHandlerFactory(Script script, long websocketPingTimeoutMs = 0);
  ~ScriptedRequestHandlerFactory() override;

  Poco::Net::HTTPRequestHandler* createHttpRequestHandler() override;
  Poco::Net::HTTPRequestHandler* createWebsocketRequestHandler() override;

private:
  std::shared_ptr<const Script> m_script;
  std::shared_ptr<const CorsRequestHandler> m_cors;
  long m_websocketPingTimeoutMs;
};

}  // namespace testing
}  // namespace Net
}  // namespace Zuno
