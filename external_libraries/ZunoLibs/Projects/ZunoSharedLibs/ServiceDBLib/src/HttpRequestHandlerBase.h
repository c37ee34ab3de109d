#pragma once

#include <string>
#include <vector>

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

/// The entry of every HTTP request of a web-interface service. The server thread hands the
/// request to the service's data thread and waits; on the data thread processRequestSync
/// applies CORS, refuses cache preconditions of writing methods, parses the request, consults
/// the access decision for POST and DELETE, dispatches by method to the four operations a
/// concrete service implements, and sends the answer (with its entity tag for GET and HEAD).
///
/// Every request is answered: one the data queue refuses (closed, or at its critical fill
/// level) or releases unprocessed at stop gets 503, one whose processing failed before the
/// answer went out gets 500.
///
/// Threads: one object per request. handleRequest runs on a server worker thread and blocks
/// until the data thread has finished with the request, its response and this object;
/// processRequestSync and the four operations run on the data thread only. No lock of its own.
class HttpRequestHandlerBase : public Poco::Net::HTTPRequestHandler, private Util::IUncopyable
{
public:
  using HTTPStatus = Poco::Net::HTTPResponse::HTTPStatus;

  /// The queue is not owned and must outlive the handler.
  explicit HttpRequestHandlerBase(Util::MessageSync& sync);
  ~HttpRequestHandlerBase() override;

  /// Queues the request for the data thread at the priority of data messages and waits
  /// without a time limit until it has been answered.
  void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override;

  /// The answer itself; on the data thread (or, for a comparison, on the server thread when
  /// nobody else touches the service's data).
  void processRequestSync(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response);

  /// The 503 of a request the data thread does not process; message empty: the default text.
  static void answerUnavailable(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response,
                                const std::string& message);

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

private:
  /// The status of the method's operation (405 for a method without one, 403 for a write the
  /// access decision refuses, 500 for an exception).
  HTTPStatus dispatch(Poco::Net::HTTPServerRequest& request, const Command::HttpRequest& parsed,
                      Command::HttpResponse& answer, const Poco::URI& uri,
                      const std::vector<std::string>& segments) const;

  Net::CorsRequestHandler m_cors;
  Util::MessageSync& m_sync;
};

}  // namespace Zuno
