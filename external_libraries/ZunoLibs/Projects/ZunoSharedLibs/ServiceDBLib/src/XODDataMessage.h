#pragma once

#include <Poco/SharedPtr.h>
#include <Poco/SynchronizedObject.h>

#include "Message/DataWaitMessageBase.h"

namespace Poco {
namespace Net {
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Net
}  // namespace Poco

namespace Zuno {

class HttpRequestHandlerBase;

/// One HTTP request on its way from a server thread to the service's data thread. The
/// handler, request and response belong to the server thread, which stays blocked on the wait
/// object until destroyData has signalled it, so they outlive every use here.
///
/// Threads: built on the server thread; processData and destroyData run on the data thread.
class XODDataMessage : public Util::DataWaitMessageBase
{
public:
  XODDataMessage(HttpRequestHandlerBase* handler, Poco::Net::HTTPServerRequest& request,
                 Poco::Net::HTTPServerResponse& response, Poco::SharedPtr<Poco::SynchronizedObject> waitObject);
  XODDataMessage(HttpRequestHandlerBase* handler, Poco::Net::HTTPServerRequest& request,
                 Poco::Net::HTTPServerResponse& response);

  void processData() override;
  /// A request the data thread took but did not process (the queue closed first) is answered
  /// 503 before the waiting server thread is released.
  void destroyData() override;

protected:
  ~XODDataMessage() override;

private:
  HttpRequestHandlerBase* m_handler;
  Poco::Net::HTTPServerRequest& m_request;
  Poco::Net::HTTPServerResponse& m_response;
  bool m_processed = false;
};

}  // namespace Zuno
