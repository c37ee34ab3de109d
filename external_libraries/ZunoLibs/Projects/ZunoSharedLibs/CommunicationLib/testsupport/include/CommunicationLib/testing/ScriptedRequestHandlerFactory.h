#pragma once

#include <map>
#include <memory>
#include <string>

#include <Poco/Dynamic/Var.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>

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
/// (400 for a URL or query it refuses, 413 for a body too large), the method (GET and HEAD
/// answer the script's data or 404, POST answers its JSON body as data, DELETE answers ok, any
/// other method 405), the entity tag (304), and the answer sent once.
///
/// Threads: requests run in parallel on the server's workers; the script and the CORS settings
/// are only read.
class ScriptedRequestHandlerFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
  explicit ScriptedRequestHandlerFactory(Script script);
  ~ScriptedRequestHandlerFactory() override;

  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& request) override;

private:
  std::shared_ptr<const Script> m_script;
  std::shared_ptr<const CorsRequestHandler> m_cors;
};

}  // namespace testing
}  // namespace Net
}  // namespace Zuno
