#include "HttpRequestHandlerBase.h"

#include <exception>
#include <memory>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/SynchronizedObject.h>
#include <Poco/URI.h>

#include "AccessDecision.h"
#include "Command/HttpRequest.h"
#include "Command/HttpResponse.h"
#include "Command/RequestEntityTooLargeException.h"
#include "Http/HTTPCacheHandler.h"
#include "Http/HTTPEncoderDecoder.h"
#include "Http/ZunoHttpCacheHandler.h"
#include "Logging/Log.h"
#include "Message/MessageSync.h"
#include "XODDataMessage.h"

namespace Zuno {

using Command::HttpRequest;
using Command::HttpResponse;
using Poco::Net::HTTPRequest;
using Status = Poco::Net::HTTPResponse;

namespace {

const std::vector<std::string>& allowedMethods()
{
  static const std::vector<std::string> methods{HTTPRequest::HTTP_GET,     HTTPRequest::HTTP_HEAD,
                                                HTTPRequest::HTTP_POST,    HTTPRequest::HTTP_DELETE,
                                                HTTPRequest::HTTP_OPTIONS, HTTPRequest::HTTP_PATCH};
  return methods;
}

void sendError(Poco::Net::HTTPServerResponse& response, Net::HTTPEncoderDecoder& encoder,
               HttpResponse::HTTPStatus status, const std::string& message)
{
  HttpResponse::createError(status, message).send(response, encoder, false);
}

}  // namespace

HttpRequestHandlerBase::HttpRequestHandlerBase(Util::MessageSync& sync) : m_sync(sync)
{
  m_cors.setAllowedMethods(allowedMethods());
}

HttpRequestHandlerBase::~HttpRequestHandlerBase() = default;

void HttpRequestHandlerBase::answerUnavailable(Poco::Net::HTTPServerRequest& request,
                                               Poco::Net::HTTPServerResponse& response, const std::string& message)
{
  Net::HTTPEncoderDecoder encoder(request, response);
  sendError(response, encoder, Status::HTTP_SERVICE_UNAVAILABLE, message);
}

void HttpRequestHandlerBase::handleRequest(Poco::Net::HTTPServerRequest& request,
                                           Poco::Net::HTTPServerResponse& response)
{
  response.setStatus(Status::HTTP_INTERNAL_SERVER_ERROR);
  // A full queue is answered here, so that it does not grow further.
  if (m_sync.isQueueCritical())
  {
    answerUnavailable(request, response, "message data queue overflow");
    return;
  }
  Poco::SharedPtr<Poco::SynchronizedObject> answered(new Poco::SynchronizedObject());
  auto* message = new XODDataMessage(this, request, response, answered);
  if (!m_sync.enqueueDataMessage(message, Util::MESSAGE_PRIO_DATA))
  {
    ZUNO_LOG_WARNING << "handleRequest Could not enqueue message!" << '\n';
    message->release();
    answerUnavailable(request, response, "");
    return;
  }
  answered->wait();
  // The data thread has let go of request and response; it left them unanswered only when the
  // processing failed before the answer went out.
  if (!response.sent())
  {
    Net::HTTPEncoderDecoder encoder(request, response);
    sendError(response, encoder, Status::HTTP_INTERNAL_SERVER_ERROR, "");
  }
}

void HttpRequestHandlerBase::processRequestSync(Poco::Net::HTTPServerRequest& request,
                                                Poco::Net::HTTPServerResponse& response)
{
  if (!m_cors.handleRequest(request, response))
  {
    return;
  }
  ZUNO_LOG_INFO << "Request from " << request.clientAddress().toString() << '\n';
  Net::HTTPEncoderDecoder encoder(request, response);

  if (Net::HTTPCacheHandler::checkRequestHeader(request))
  {
    ZUNO_LOG_WARNING << "HTTP Cache Requests are only allowed for GET and HEAD requests." << '\n';
    response.setStatusAndReason(Status::HTTP_PRECONDITION_FAILED);
    response.setContentLength(0);
    response.send();
    HttpResponse::logResponseHeader(response);
    return;
  }

  std::unique_ptr<HttpRequest> parsed;
  try
  {
    parsed.reset(new HttpRequest(request, encoder));
  }
  catch (const Poco::URISyntaxException&)
  {
    sendError(response, encoder, Status::HTTP_BAD_REQUEST, "wrong URI syntax");
    ZUNO_LOG_WARNING << "Failed to parse URI (" << request.getURI() << ")" << '\n';
    return;
  }
  catch (const Command::RequestEntityTooLargeException& exception)
  {
    sendError(response, encoder, Status::HTTP_REQUEST_ENTITY_TOO_LARGE, "");
    ZUNO_LOG_WARNING << exception.displayText() << '\n';
    return;
  }
  catch (...)
  {
    sendError(response, encoder, Status::HTTP_INTERNAL_SERVER_ERROR, "");
    ZUNO_LOG_WARNING << "Unknown exception while parsing URI (" << request.getURI() << ")" << '\n';
    return;
  }

  const Poco::URI uri(request.getURI());
  std::vector<std::string> segments;
  uri.getPathSegments(segments);
  HttpResponse answer;
  const HTTPStatus status = dispatch(request, *parsed, answer, uri, segments);
  answer.setStatus(status);

  if (!HttpResponse::isSuccess(status))
  {
    if (!answer.hasContent())
    {
      answer = HttpResponse::createError(status, "");
    }
    answer.send(response, encoder, false);
    return;
  }
  const std::string& method = request.getMethod();
  const bool head = method == HTTPRequest::HTTP_HEAD;
  if (head || method == HTTPRequest::HTTP_GET)
  {
    if (Net::ZunoHttpCacheHandler::handleRequest(request, response, answer))
    {
      response.send();
      HttpResponse::logResponseHeader(response);
      return;
    }
    answer.send(response, encoder, head);
    return;
  }
  if (!answer.hasContent())
  {
    // The shared success body; a created element keeps its location.
    const std::string location = answer.location;
    answer = HttpResponse::createStatusOk(status);
    answer.location = location;
  }
  answer.send(response, encoder, false);
}

HttpRequestHandlerBase::HTTPStatus HttpRequestHandlerBase::dispatch(Poco::Net::HTTPServerRequest& request,
                                                                    const HttpRequest& parsed, HttpResponse& answer,
                                                                    const Poco::URI& uri,
                                                                    const std::vector<std::string>& segments) const
{
  try
  {
    const std::string& method = request.getMethod();
    if (method == HTTPRequest::HTTP_HEAD)
    {
      return processHeadRequest(HttpRequest(request), answer, uri, segments);
    }
    if (method == HTTPRequest::HTTP_GET)
    {
      return processGetRequest(HttpRequest(request), answer, uri, segments);
    }
    const bool write = method == HTTPRequest::HTTP_DELETE || method == HTTPRequest::HTTP_POST;
    if (write &&
        !Net::AccessDecision::allows(request.clientAddress(), request.get(Net::AccessDecision::AUTHORIZATION, "")))
    {
      return Status::HTTP_FORBIDDEN;
    }
    if (method == HTTPRequest::HTTP_DELETE)
    {
      return processDeleteRequest(HttpRequest(request), answer, uri, segments);
    }
    if (method == HTTPRequest::HTTP_POST)
    {
      return processPostRequest(parsed, answer, uri, segments);
    }
    return Status::HTTP_METHOD_NOT_ALLOWED;
  }
  catch (const Poco::Exception& exception)
  {
    ZUNO_LOG_ERROR << "Error in processRequest. Message: " << exception.displayText() << '\n';
  }
  catch (const std::exception& exception)
  {
    ZUNO_LOG_ERROR << "Error in processRequest. Message: " << exception.what() << '\n';
  }
  catch (...)
  {
    ZUNO_LOG_ERROR << "Unknown Error in processRequest" << '\n';
  }
  return Status::HTTP_INTERNAL_SERVER_ERROR;
}

}  // namespace Zuno
