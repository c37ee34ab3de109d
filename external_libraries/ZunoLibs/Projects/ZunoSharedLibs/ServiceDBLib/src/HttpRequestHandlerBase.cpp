/*
 * Carries each HTTP request from a server thread to the service's data thread and back. admit does
 * the server-thread checks (CORS, cache preconditions, URI parsing, access for POST and DELETE,
 * body reading) and returns a message, or null after answering itself. handleRequest queues that
 * message and waits for the data thread, while processRequestSync runs the data thread's part
 * inline. On the data thread, answer either reuses a rendering kept in the RenderedAnswerStore or
 * calls dispatch, which picks one of the four virtual operations by method. It then prepares the
 * response in the message, and deliver completes it on the server thread.
 */
#include "HttpRequestHandlerBase.h"

#include <exception>
#include <memory>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/URI.h>

#include "AccessDecision.h"
#include "Command/HttpRequest.h"
#include "Command/HttpResponse.h"
#include "Command/Query/SearchFailedException.h"
#include "Command/RequestEntityTooLargeException.h"
#include "Http/HTTPCacheHandler.h"
#include "Http/HTTPEncoderDecoder.h"
#include "Logging/Log.h"
#include "Logging/LogStream.h"
#include "Message/MessageSync.h"
#include "RenderedAnswerStore.h"
#include "XODDataMessage.h"

namespace Zuno {

using Command::HttpRequest;
using Command::HttpResponse;
using Poco::Net::HTTPRequest;
using Status = Poco::Net::HTTPResponse;

namespace {

// A function-local static, built once on first use; these are the methods CORS is told about.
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

// The out-of-class definition a static constexpr member needs before C++17 when it is odr-used,
// for example bound to a reference.
constexpr std::chrono::milliseconds HttpRequestHandlerBase::DEFAULT_DATA_WAIT_LIMIT;

HttpRequestHandlerBase::HttpRequestHandlerBase(Util::MessageSync& sync) : m_sync(sync)
{
  m_cors.setAllowedMethods(allowedMethods());
}

HttpRequestHandlerBase::~HttpRequestHandlerBase() = default;

void HttpRequestHandlerBase::answerUnavailable(Poco::Net::HTTPServerRequest& request,
                                               Poco::Net::HTTPServerResponse& response, const std::string& message)
{
  // A fresh encoder, because this static helper can be called when no message exists.
  Net::HTTPEncoderDecoder encoder(request, response);
  sendError(response, encoder, Status::HTTP_SERVICE_UNAVAILABLE, message);
}

void HttpRequestHandlerBase::handleRequest(Poco::Net::HTTPServerRequest& request,
                                           Poco::Net::HTTPServerResponse& response)
{
  // Preset so that any path that sends without setting its own status reports 500.
  response.setStatus(Status::HTTP_INTERNAL_SERVER_ERROR);
  Poco::AutoPtr<XODDataMessage> message = admit(request, response);
  // admit has already answered, or the client is gone.
  if (message.isNull())
  {
    return;
  }
  // A full queue is answered here, so that it does not grow further.
  if (m_sync.isQueueCritical())
  {
    answerUnavailable(request, response, "message data queue overflow");
    return;
  }
  // The queue's own reference; the data thread lets it go.
  message->duplicate();
  // On failure the extra reference is dropped here, since the queue never took it.
  if (!m_sync.enqueueDataMessage(message.get(), Util::MESSAGE_PRIO_DATA))
  {
    message->release();
    ZUNO_LOG_WARNING << "handleRequest Could not enqueue message!" << '\n';
    answerUnavailable(request, response, "");
    return;
  }
  // False when the wait limit (10000 ms unless setDataWaitLimit changed it) passes before the data
  // thread has taken the message.
  if (!message->awaitData(m_dataWaitLimit))
  {
    ZUNO_LOG_WARNING << "handleRequest No answer of the data thread within " << m_dataWaitLimit.count() << " ms!"
                     << '\n';
    answerUnavailable(request, response, "");
    return;
  }
  // Reached once the data thread has prepared the answer, and deliver finishes it here on the
  // server thread.
  message->deliver();
}

void HttpRequestHandlerBase::processRequestSync(Poco::Net::HTTPServerRequest& request,
                                                Poco::Net::HTTPServerResponse& response)
{
  Poco::AutoPtr<XODDataMessage> message = admit(request, response);
  if (message.isNull())
  {
    return;
  }
  // No queue and no wait: the data thread's part runs on this thread, and its data is destroyed
  // before the answer is delivered.
  message->processData();
  message->destroyData();
  message->deliver();
}

Poco::AutoPtr<XODDataMessage> HttpRequestHandlerBase::admit(Poco::Net::HTTPServerRequest& request,
                                                            Poco::Net::HTTPServerResponse& response)
{
  // False means the CORS handler has already dealt with the request.
  if (!m_cors.handleRequest(request, response))
  {
    return nullptr;
  }
  ZUNO_LOG_INFO << "Request from " << request.clientAddress().toString() << '\n';
  // Created before parsing so that every later refusal can use its encoder.
  Poco::AutoPtr<XODDataMessage> message(new XODDataMessage(*this, request, response));

  // True for cache precondition headers on a method other than GET or HEAD, which get an empty 412
  // sent right here.
  if (Net::HTTPCacheHandler::checkRequestHeader(request))
  {
    ZUNO_LOG_WARNING << "HTTP Cache Requests are only allowed for GET and HEAD requests." << '\n';
    response.setStatusAndReason(Status::HTTP_PRECONDITION_FAILED);
    response.setContentLength(0);
    response.send();
    HttpResponse::logResponseHeader(response);
    return nullptr;
  }

  std::unique_ptr<HttpRequest> parsed;
  try
  {
    // Parses the head only; the body is read after the access check.
    parsed.reset(new HttpRequest(request, HttpRequest::HeadOnly()));
  }
  catch (const Poco::URISyntaxException&)
  {
    sendError(response, message->encoder(), Status::HTTP_BAD_REQUEST, "wrong URI syntax");
    ZUNO_LOG_WARNING << "Failed to parse URI (" << Logging::clientText(request.getURI()) << ")" << '\n';
    return nullptr;
  }
  catch (...)
  {
    sendError(response, message->encoder(), Status::HTTP_INTERNAL_SERVER_ERROR, "");
    ZUNO_LOG_WARNING << "Unknown exception while parsing URI (" << Logging::clientText(request.getURI()) << ")" << '\n';
    return nullptr;
  }

  const std::string& method = request.getMethod();
  // Only POST and DELETE need the access decision, and GET and HEAD pass without it.
  const bool write = method == HTTPRequest::HTTP_DELETE || method == HTTPRequest::HTTP_POST;
  if (write &&
      !Net::AccessDecision::allows(request.clientAddress(), request.get(Net::AccessDecision::AUTHORIZATION, "")))
  {
    // Its body is not read: the connection closes after the answer.
    if (request.getChunkedTransferEncoding() || (request.hasContentLength() && request.getContentLength64() > 0))
    {
      // A request without a body (not chunked, with no length or a length of 0) keeps its
      // connection.
      response.setKeepAlive(false);
    }
    sendError(response, message->encoder(), Status::HTTP_FORBIDDEN, "");
    return nullptr;
  }
  if (!readBody(*parsed, *message))
  {
    return nullptr;
  }
  std::vector<std::string> segments;
  parsed->getUri().getPathSegments(segments);
  // The parsed request and its path segments move into the message, where the data thread reads
  // them.
  message->setRequest(std::move(parsed), std::move(segments));
  return message;
}

bool HttpRequestHandlerBase::readBody(HttpRequest& parsed, XODDataMessage& message)
{
  Poco::Net::HTTPServerResponse& response = message.response();
  try
  {
    // Only POST hands its body on; the others read theirs to its end all the same.
    parsed.readHttpServerRequestContent(&message.encoder(), message.request().getMethod() == HTTPRequest::HTTP_POST);
    return true;
  }
  catch (const Command::RequestEntityTooLargeException& exception)
  {
    // Each known failure is answered with its own status here, and only a lost connection goes
    // unanswered.
    sendError(response, message.encoder(), Status::HTTP_REQUEST_ENTITY_TOO_LARGE, "");
    ZUNO_LOG_WARNING << exception.displayText() << '\n';
  }
  catch (const Poco::TimeoutException& exception)
  {
    sendError(response, message.encoder(), Status::HTTP_REQUEST_TIMEOUT, "");
    ZUNO_LOG_WARNING << exception.displayText() << '\n';
  }
  catch (const Poco::DataFormatException& exception)
  {
    sendError(response, message.encoder(), Status::HTTP_BAD_REQUEST, "");
    ZUNO_LOG_WARNING << exception.displayText() << '\n';
  }
  catch (const Poco::IOException& exception)
  {
    // Nobody is left to answer.
    ZUNO_LOG_INFO << exception.displayText() << '\n';
  }
  // Reached only through a caught exception; any other exception propagates to the caller.
  return false;
}

void HttpRequestHandlerBase::answer(XODDataMessage& message) const
{
  const std::string& method = message.request().getMethod();
  const bool head = method == HTTPRequest::HTTP_HEAD;
  const bool read = head || method == HTTPRequest::HTTP_GET;
  // Only reads consult the store, and writes are always dispatched.
  std::shared_ptr<RenderedAnswerStore> store = read ? renderedAnswers() : nullptr;
  // The store's data thread is compared by address with this handler's queue.
  if (store && &store->dataThread() != &m_sync)
  {
    store.reset();
  }
  // What the query reads of the request besides the data: its target and its local port.
  const std::string& target = message.request().getURI();
  const std::uint16_t port = message.request().serverAddress().port();
  if (store)
  {
    // A hit is reused without dispatching, and head tells the preparation whether the body is left
    // out.
    if (const RenderedAnswerStore::Answer* kept = store->find(target, port))
    {
      message.prepareRendered(*kept, head);
      return;
    }
  }

  // The count of lines composed on this thread before dispatch, compared afterwards to see whether
  // the query logged anything.
  const std::uint64_t composed = Logging::LogStream::composedOnThisThread();
  HttpResponse answer;
  const HTTPStatus status = dispatch(message.parsed(), answer, message.segments());
  answer.setStatus(status);

  if (!HttpResponse::isSuccess(status))
  {
    if (!answer.hasContent())
    {
      // A failure without its own body gets the generic error body for its status.
      answer = HttpResponse::createError(status, "");
    }
    message.prepare(answer, false);
    return;
  }
  if (read)
  {
    // Kept only when the query wrote no line, so that its reuse leaves out none.
    if (!store || composed != Logging::LogStream::composedOnThisThread())
    {
      message.prepareTagged(answer, head);
      return;
    }
    RenderedAnswerStore::Answer rendered;
    // Kept only when tagging produced a rendering.
    if (message.prepareTagged(answer, head, &rendered))
    {
      store->keep(target, port, std::move(rendered));
    }
    return;
  }
  if (!answer.hasContent())
  {
    // The shared success body; a created element keeps its location.
    const std::string location = answer.location;
    // createStatusOk replaces the whole answer, so the location is saved first and restored, and a
    // 201 for a created element keeps its Location.
    answer = HttpResponse::createStatusOk(status);
    answer.location = location;
  }
  message.prepare(answer, false);
}

HttpRequestHandlerBase::HTTPStatus HttpRequestHandlerBase::dispatch(const HttpRequest& parsed, HttpResponse& answer,
                                                                    const std::vector<std::string>& segments) const
{
  try
  {
    const Poco::URI& uri = parsed.getUri();
    const std::string& method = parsed.getHttpRequest().getMethod();
    if (method == HTTPRequest::HTTP_HEAD)
    {
      return processHeadRequest(parsed, answer, uri, segments);
    }
    if (method == HTTPRequest::HTTP_GET)
    {
      return processGetRequest(parsed, answer, uri, segments);
    }
    if (method == HTTPRequest::HTTP_DELETE)
    {
      return processDeleteRequest(parsed, answer, uri, segments);
    }
    if (method == HTTPRequest::HTTP_POST)
    {
      return processPostRequest(parsed, answer, uri, segments);
    }
    // Every other method, including OPTIONS and PATCH, gets 405, and answer then supplies the
    // generic error body.
    return Status::HTTP_METHOD_NOT_ALLOWED;
  }
  catch (const Command::SearchFailedException& failure)
  {
    // What the request selects is unknown: its search is refused as the client's, as one whose
    // value is too long is.
    ZUNO_LOG_WARNING << failure.what() << '\n';
    // The search's message goes to the client as the body of the 400.
    answer = HttpResponse::createError(Status::HTTP_BAD_REQUEST, failure.what());
    return Status::HTTP_BAD_REQUEST;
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
  // Every exception other than a failed search ends here, and answer adds the generic 500 body.
  return Status::HTTP_INTERNAL_SERVER_ERROR;
}

}  // namespace Zuno
