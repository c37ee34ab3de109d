/*
 * Gives every HTTP request a new HttpRequestHandler bound to the shared MessageSync. Poco's HTTP
 * server deletes each handler once its request is done.
 */
#include "RequestHandlerFactory.h"

#include "HttpRequestHandler.h"

namespace Zuno {
namespace TQService {

RequestHandlerFactory::RequestHandlerFactory(Util::MessageSync& sync) : m_sync(sync) {}

RequestHandlerFactory::~RequestHandlerFactory() = default;

Poco::Net::HTTPRequestHandler* RequestHandlerFactory::createHttpRequestHandler()
{
  return new HttpRequestHandler(m_sync);
}

}  // namespace TQService
}  // namespace Zuno
