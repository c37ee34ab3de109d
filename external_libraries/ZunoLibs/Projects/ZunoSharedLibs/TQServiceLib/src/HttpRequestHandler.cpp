/*
 * Each method handler looks up TQServiceJSONDataCache in the service locator and hands the request
 * to one of its operations through route. GET and HEAD both go to queryCache, POST to
 * updatePOSTCache and DELETE to updateDELETECache, and the URI and segments are ignored. When no
 * cache is registered, route logs a fatal line naming the operation and answers 500.
 * renderedAnswers exposes the cache's store of rendered answers.
 */
#include "HttpRequestHandler.h"

#include "ApplicationServices/ApplicationServices.h"
#include "Logging/Log.h"
#include "TQServiceJSONDataCache.h"

namespace Zuno {
namespace TQService {

using Command::HttpRequest;
using Command::HttpResponse;

HttpRequestHandler::HttpRequestHandler(Util::MessageSync& sync) : HttpRequestHandlerBase(sync) {}

HttpRequestHandler::~HttpRequestHandler() = default;

// Null when no cache is registered; otherwise the store kept by the cache found on this call.
std::shared_ptr<RenderedAnswerStore> HttpRequestHandler::renderedAnswers() const
{
  const Poco::SharedPtr<TQServiceJSONDataCache> cache = ApplicationServices::getService<TQServiceJSONDataCache>();
  return cache.isNull() ? nullptr : cache->renderedAnswers();
}

template <typename Operation>
HttpRequestHandler::HTTPStatus HttpRequestHandler::route(const char* operation, Operation&& call)
{
  // Held for the call, so a registration withdrawn meanwhile does not end the database under it.
  Poco::SharedPtr<TQServiceJSONDataCache> cache = ApplicationServices::getService<TQServiceJSONDataCache>();
  if (cache.isNull())
  {
    ZUNO_LOG_FATAL << operation << " Unable to get TQ Service JSON datacache" << '\n';
    return Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR;
  }
  // The call runs while the local shared pointer keeps the cache alive, and its result is cast to
  // HTTPStatus.
  return static_cast<HTTPStatus>(call(*cache));
}

HttpRequestHandler::HTTPStatus HttpRequestHandler::processGetRequest(const HttpRequest& request, HttpResponse& response,
                                                                     const Poco::URI&,
                                                                     const std::vector<std::string>&) const
{
  return route("processGetRequest", [&](TQServiceJSONDataCache& cache) { return cache.queryCache(request, response); });
}

HttpRequestHandler::HTTPStatus HttpRequestHandler::processHeadRequest(const HttpRequest& request,
                                                                      HttpResponse& response, const Poco::URI&,
                                                                      const std::vector<std::string>&) const
{
  // HEAD uses the same query as GET.
  return route("processHeadRequest",
               [&](TQServiceJSONDataCache& cache) { return cache.queryCache(request, response); });
}

HttpRequestHandler::HTTPStatus HttpRequestHandler::processPostRequest(const HttpRequest& request,
                                                                      HttpResponse& response, const Poco::URI&,
                                                                      const std::vector<std::string>&) const
{
  return route("processPostRequest",
               [&](TQServiceJSONDataCache& cache) { return cache.updatePOSTCache(request, response); });
}

HttpRequestHandler::HTTPStatus HttpRequestHandler::processDeleteRequest(const HttpRequest& request,
                                                                        HttpResponse& response, const Poco::URI&,
                                                                        const std::vector<std::string>&) const
{
  return route("processDeleteRequest",
               [&](TQServiceJSONDataCache& cache) { return cache.updateDELETECache(request, response); });
}

}  // namespace TQService
}  // namespace Zuno
