/*
 * Serves HTTP requests from a fixed script and WebSocket upgrades with an optional ping time-out.
 * The factory keeps the script and one CORS handler behind shared pointers and gives both to every
 * ScriptedRequestHandler it creates. A request passes CORS and the cache-header check, then
 * answerOf turns the parsed request into a reply: GET and HEAD look up the path in the script,
 * POST echoes its JSON body, and DELETE answers OK. Upgrades go to the base factory's handler
 * unless a positive ping time-out selects PingTimeoutUpgradeHandler.
 */
#include "CommunicationLib/testing/ScriptedRequestHandlerFactory.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/WebSocket.h>

#include "Command/HttpRequest.h"
#include "Command/HttpResponse.h"
#include "Command/RequestEntityTooLargeException.h"
#include "Command/ResponseObject.h"
#include "Http/CorsRequestHandler.h"
#include "Http/HTTPCacheHandler.h"
#include "Http/HTTPEncoderDecoder.h"
#include "Http/ZunoHttpCacheHandler.h"
#include "Logging/Log.h"
#include "Websocket/WebsocketConnectionManager.h"

namespace Zuno {
namespace Net {
namespace testing {

namespace {

using Command::HttpRequest;
using Command::HttpResponse;
using Status = Poco::Net::HTTPResponse;

// Builds the script key by joining the non-empty service, resource and element parts, each with a
// leading slash. For example, service "svc", resource "res" and an empty element give "/svc/res".
// When all three parts are empty the key is "/", so the root can be scripted too.
std::string pathOf(const Command::UrlPath& url)
{
  std::string path;
  for (const std::string* part : {&url.getService(), &url.getResource(), &url.getElement()})
  {
    if (!part->empty())
    {
      path += "/" + *part;
    }
  }
  return path.empty() ? "/" : path;
}

// A JSON array or object is sent as the body itself. Any other value, such as a number or a
// string, is wrapped under the data field together with a time stamp.
HttpResponse dataAnswer(const Poco::Dynamic::Var& data)
{
  if (data.type() == typeid(Poco::JSON::Array::Ptr))
  {
    return HttpResponse(Status::HTTP_OK, Command::ResponseObject(data.extract<Poco::JSON::Array::Ptr>()));
  }
  if (data.type() == typeid(Poco::JSON::Object::Ptr))
  {
    return HttpResponse(Status::HTTP_OK, Command::ResponseObject(data.extract<Poco::JSON::Object::Ptr>()));
  }
  Command::ResponseObject body;
  body.setCustomField(Command::ResponseObject::FIELD_DATA, data);
  body.setTimeStamp();
  return HttpResponse(Status::HTTP_OK, body);
}

class ScriptedRequestHandler : public Poco::Net::HTTPRequestHandler
{
public:
  ScriptedRequestHandler(std::shared_ptr<const Script> script, std::shared_ptr<const CorsRequestHandler> cors)
    : m_script(std::move(script)), m_cors(std::move(cors))
  {
  }

  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
  {
    // When the CORS handler returns false, the response is left to it and nothing more is written.
    if (!m_cors->handleRequest(request, response))
    {
      return;
    }
    HTTPEncoderDecoder encoder(request, response);
    // Requests that the cache check flags end with 412 Precondition Failed before any parsing
    // happens.
    if (HTTPCacheHandler::checkRequestHeader(request))
    {
      ZUNO_LOG_WARNING << "HTTP Cache Requests are only allowed for GET and HEAD requests." << '\n';
      HttpResponse::createError(Status::HTTP_PRECONDITION_FAILED, "").send(response, encoder, false);
      return;
    }
    const bool head = request.getMethod() == Poco::Net::HTTPRequest::HTTP_HEAD;
    HttpResponse answer = answerOf(request, encoder);
    // Only successful GET and HEAD answers are offered to the cache handler. When it returns true,
    // the response is sent as that handler set it up, without the answer's body.
    if (answer.isSuccess() && (head || request.getMethod() == Poco::Net::HTTPRequest::HTTP_GET) &&
        ZunoHttpCacheHandler::handleRequest(request, response, answer))
    {
      response.send();
      return;
    }
    answer.send(response, encoder, head);
  }

private:
  // Turns every Poco failure into an error response instead of an exception. An oversized body
  // gives 413, a time-out gives 408, syntax and data format errors give 400, and any other Poco
  // exception is logged and gives 500.
  HttpResponse answerOf(Poco::Net::HTTPServerRequest& request, HTTPEncoderDecoder& encoder) const
  {
    try
    {
      const HttpRequest parsed(request, encoder);
      if (!parsed.getUrlPath().isValid())
      {
        return HttpResponse::createError(Status::HTTP_BAD_REQUEST, "");
      }
      switch (parsed.getType())
      {
      case HttpRequest::TYPE_GET:
      case HttpRequest::TYPE_HEAD:
      {
        // HEAD looks up the same data as GET. Keys must match pathOf exactly, so a script entry
        // "/svc/res" answers only that path.
        const auto found = m_script->data.find(pathOf(parsed.getUrlPath()));
        return found == m_script->data.end() ? HttpResponse::createError(Status::HTTP_NOT_FOUND, "")
                                             : dataAnswer(found->second);
      }
      case HttpRequest::TYPE_POST:
      {
        // A missing JSON body is answered with 400; otherwise the parsed object comes back with
        // 200.
        const Poco::SharedPtr<Poco::JSON::Object> body = parsed.asJson();
        return body.isNull() ? HttpResponse::createError(Status::HTTP_BAD_REQUEST, "")
                             : HttpResponse(Status::HTTP_OK, Command::ResponseObject(body));
      }
      case HttpRequest::TYPE_DELETE:
        return HttpResponse::createStatusOk(Status::HTTP_OK);
      // Every request type not handled above gets 405.
      default:
        return HttpResponse::createError(Status::HTTP_METHOD_NOT_ALLOWED, "");
      }
    }
    catch (const Command::RequestEntityTooLargeException&)
    {
      return HttpResponse::createError(Status::HTTP_REQUEST_ENTITY_TOO_LARGE, "");
    }
    catch (const Poco::TimeoutException&)
    {
      return HttpResponse::createError(Status::HTTP_REQUEST_TIMEOUT, "");
    }
    catch (const Poco::SyntaxException&)
    {
      return HttpResponse::createError(Status::HTTP_BAD_REQUEST, "");
    }
    catch (const Poco::DataFormatException&)
    {
      return HttpResponse::createError(Status::HTTP_BAD_REQUEST, "");
    }
    catch (const Poco::Exception& exception)
    {
      ZUNO_LOG_ERROR << "Error in processRequest. Message: " << exception.displayText() << '\n';
      return HttpResponse::createError(Status::HTTP_INTERNAL_SERVER_ERROR, "");
    }
  }

  std::shared_ptr<const Script> m_script;
  std::shared_ptr<const CorsRequestHandler> m_cors;
};

/// Upgrades and registers the connection with a ping time-out of its own.
class PingTimeoutUpgradeHandler : public Poco::Net::HTTPRequestHandler
{
public:
  PingTimeoutUpgradeHandler(const Poco::SharedPtr<WebsocketConnectionManager>& manager, long pingTimeoutMs)
    : m_manager(manager), m_pingTimeoutMs(pingTimeoutMs)
  {
    // A null manager is refused here, so handleRequest can dereference it without a check.
    if (!m_manager)
    {
      throw Poco::NullPointerException("WebsocketConnectionManager is not available!");
    }
  }

  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
  {
    m_manager->acceptConnection(request, response, m_pingTimeoutMs);
  }

private:
  Poco::SharedPtr<WebsocketConnectionManager> m_manager;
  long m_pingTimeoutMs;
};

}  // namespace

// The root must be a JSON object; a root of any other type makes extract throw. Each top-level
// member becomes one path-to-data entry of the script.
Script Script::fromJson(const std::string& text)
{
  Poco::JSON::Parser parser;
  const Poco::JSON::Object::Ptr root = parser.parse(text).extract<Poco::JSON::Object::Ptr>();
  Script script;
  for (const auto& member : *root)
  {
    script.data[member.first] = member.second;
  }
  return script;
}

ScriptedRequestHandlerFactory::ScriptedRequestHandlerFactory(Script script, long websocketPingTimeoutMs)
  : m_script(std::make_shared<const Script>(std::move(script))), m_websocketPingTimeoutMs(websocketPingTimeoutMs)
{
  // The CORS handler is built once and shared by all handlers the factory creates.
  auto cors = std::make_shared<CorsRequestHandler>();
  cors->setAllowedMethods({"GET", "HEAD", "POST", "DELETE", "OPTIONS", "PATCH"});
  m_cors = cors;
}

ScriptedRequestHandlerFactory::~ScriptedRequestHandlerFactory() = default;

Poco::Net::HTTPRequestHandler* ScriptedRequestHandlerFactory::createHttpRequestHandler()
{
  return new ScriptedRequestHandler(m_script, m_cors);
}

Poco::Net::HTTPRequestHandler* ScriptedRequestHandlerFactory::createWebsocketRequestHandler()
{
  // A zero or negative time-out keeps the base class's upgrade handler.
  if (m_websocketPingTimeoutMs <= 0)
  {
    return RequestHandlerFactoryBase::createWebsocketRequestHandler();
  }
  // Runs before webSocketConnectionManager() is read; if that manager is missing, the handler's
  // constructor throws.
  loadPrerequisite();
  return new PingTimeoutUpgradeHandler(webSocketConnectionManager(), m_websocketPingTimeoutMs);
}

}  // namespace testing
}  // namespace Net
}  // namespace Zuno
