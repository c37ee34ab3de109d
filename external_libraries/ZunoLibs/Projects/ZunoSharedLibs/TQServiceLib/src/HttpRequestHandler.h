#pragma once

#include "HttpRequestHandlerBase.h"

namespace Zuno {
namespace TQService {

class TQServiceJSONDataCache;

/// The HTTP requests of the application's own service, answered from its database
/// (TQServiceJSONDataCache, looked up in the service locator on every request): GET and HEAD
/// by its query, POST and DELETE by its client writes. Without a database every request is
/// answered 500. Rendered GET and HEAD answers are reused while the database is unchanged
/// (RenderedAnswerStore, kept by the database).
///
/// Threads: as HttpRequestHandlerBase; the operations run on the service's data thread.
class HttpRequestHandler : public HttpRequestHandlerBase
{
public:
  explicit HttpRequestHandler(Util::MessageSync& sync);
  ~HttpRequestHandler() override;

  HTTPStatus processGetRequest(const Command::HttpRequest& request, Command::HttpResponse& response,
                               const Poco::URI& uri, const std::vector<std::string>& segments) const override;
  HTTPStatus processHeadRequest(const Command::HttpRequest& request, Command::HttpResponse& response,
                                const Poco::URI& uri, const std::vector<std::string>& segments) const override;
  HTTPStatus processPostRequest(const Command::HttpRequest& request, Command::HttpResponse& response,
                                const Poco::URI& uri, const std::vector<std::string>& segments) const override;
  HTTPStatus processDeleteRequest(const Command::HttpRequest& request, Command::HttpResponse& response,
                                  const Poco::URI& uri, const std::vector<std::string>& segments) const override;

  /// True: GET and HEAD are queries of the database, which read it.
  bool readsChangeNothing() const override { return true; }
  /// The store of the database found now (null without one): the queries read nothing of a
  /// request but its target and local port.
  std::shared_ptr<RenderedAnswerStore> renderedAnswers() const override;

private:
  /// The database operation's status, or 500 (and a fatal line naming the operation) without
  /// a database.
  template <typename Operation>
  static HTTPStatus route(const char* operation, Operation&& call);
};

}  // namespace TQService
}  // namespace Zuno
