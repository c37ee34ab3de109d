#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <Poco/AutoPtr.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPResponse.h>

#include "Http/CorsRequestHandler.h"
#include "Util/IUncopyable.h"

namespace Poco {
class URI;
}

namespace Zuno {
namespace Command {
class HttpRequest;
class HttpResponse;
}  // namespace Command
namespace Util {
class MessageSync;
}
class RenderedAnswerStore;
class XODDataMessage;

/// The entry of every HTTP request of a web-interface service. The server thread that received
/// the request applies CORS, refuses cache preconditions of writing methods, parses the request,
/// consults the access decision for POST and DELETE and only then reads the body (bounded in
/// size and time, HttpRequest), all without the data thread; a request refused on the way is
/// answered there. A complete request goes to the service's data thread, which dispatches it by
/// method to the four operations a concrete service implements and prepares the answer (with
/// its entity tag for GET and HEAD); the server thread sends it. The data thread never waits on
/// a client.
///
/// Every request is answered: one the data queue refuses (closed, or at its critical fill
/// level), one the data thread has not taken within the data wait limit, and one released
/// unprocessed at stop get 503; one whose processing failed before its answer was prepared gets
/// 500. A write refused by the access decision gets 403 without its body being read; a body
/// too large gets 413, one too late 408, a malformed one 400, each closing the connection after
/// the answer.
///
/// Threads: one object per request. handleRequest runs on a server worker thread and waits for
/// the data thread, at most the data wait limit for it to take the request; answer and the four
/// operations run on the data thread only. No lock of its own (XODDataMessage hands the request
/// over).
class HttpRequestHandlerBase : public Poco::Net::HTTPRequestHandler, private Util::IUncopyable
{
public:
  using HTTPStatus = Poco::Net::HTTPResponse::HTTPStatus;

  /// How long a request waits for the data thread to take it before it is answered 503.
  static constexpr std::chrono::milliseconds DEFAULT_DATA_WAIT_LIMIT{10000};

  /// The queue is not owned and must outlive the handler.
  explicit HttpRequestHandlerBase(Util::MessageSync& sync);
  ~HttpRequestHandlerBase() override;

  /// Reads the request, queues it for the data thread at the priority of data messages and
  /// sends the answer the data thread prepared.
  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;

  /// The same with the data thread's part run on the calling thread (for a comparison, where
  /// nobody else touches the service's data).
  void processRequestSync(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

  /// The 503 of a request the data thread does not process; message empty: the default text.
  static void answerUnavailable(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                                const std::string& message);

  void setDataWaitLimit(std::chrono::milliseconds limit) { m_dataWaitLimit = limit; }

  /// The data thread's part: the operation's answer prepared in the message.
  void answer(XODDataMessage& message) const;

  /// The operations of a concrete service: they fill the answer and return its status; a
  /// status other than 200, 201 and 202 is a failure. GET, HEAD and DELETE see no body.
  virtual HTTPStatus processGetRequest(const Command::HttpRequest& request, Command::HttpResponse& response,
                                       const Poco::URI& uri, const std::vector<std::string>& segments) const = 0;
  virtual HTTPStatus processHeadRequest(const Command::HttpRequest& request, Command::HttpResponse& response,
                                        const Poco::URI& uri, const std::vector<std::string>& segments) const = 0;
  virtual HTTPStatus processPostRequest(const Command::HttpRequest& request, Command::HttpResponse& response,
                                        const Poco::URI& uri, const std::vector<std::string>& segments) const = 0;
  virtual HTTPStatus processDeleteRequest(const Command::HttpRequest& request, Command::HttpResponse& response,
                                          const Poco::URI& uri, const std::vector<std::string>& segments) const = 0;

  /// Whether GET and HEAD only read the service's data, changing nothing a later answer shows
  /// (then they leave the service's kept answers valid). False unless a service says so.
  virtual bool readsChangeNothing() const { return false; }
  /// Data thread: where the service keeps its rendered GET and HEAD answers for reuse, or null
  /// (the default): every request is dispatched. Only for a service whose GET and HEAD answers
  /// depend on nothing of the request but its target and local port, and whose reads change
  /// nothing (readsChangeNothing); a store of another data thread is not used.
  virtual std::shared_ptr<RenderedAnswerStore> renderedAnswers() const { return nullptr; }

private:
  /// The server thread's part before the data thread: the message of a complete request, or
  /// null when the request was answered here (or its client is gone).
  Poco::AutoPtr<XODDataMessage> admit(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);
  /// The body read on the server thread (kept for POST only); false when the request was
  /// answered instead.
  bool readBody(Command::HttpRequest& parsed, XODDataMessage& message);
  /// The status of the method's operation (405 for a method without one, 400 with its message
  /// for a search that could not be completed, 500 for any other exception).
  HTTPStatus dispatch(const Command::HttpRequest& parsed, Command::HttpResponse& answer,
                      const std::vector<std::string>& segments) const;

  Net::CorsRequestHandler m_cors;
  Util::MessageSync& m_sync;
  std::chrono::milliseconds m_dataWaitLimit = DEFAULT_DATA_WAIT_LIMIT;
};

}  // namespace Zuno
