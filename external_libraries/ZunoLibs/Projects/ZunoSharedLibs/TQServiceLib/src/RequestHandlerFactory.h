#pragma once

#include "GenericRequestHandlerFactory.h"

namespace Zuno {
namespace Util {
class MessageSync;
}

namespace TQService {

/// The request-handler factory of the application's own service: an HttpRequestHandler on the
/// service's data thread for every HTTP request, the libraries' upgrade handler for WebSockets.
///
/// Threads: as RequestHandlerFactoryBase. The MessageSync is not owned and must outlive the
/// factory and every handler it made.
class RequestHandlerFactory : public Net::RequestHandlerFactoryBase
{
public:
  explicit RequestHandlerFactory(Util::MessageSync& sync);
  ~RequestHandlerFactory() override;

  Poco::Net::HTTPRequestHandler* createHttpRequestHandler() override;

private:
  Util::MessageSync& m_sync;
};

}  // namespace TQService
}  // namespace Zuno
