#include "XODDataMessage.h"

#include <Poco/Exception.h>

#include "HttpRequestHandlerBase.h"
#include "Logging/Log.h"

namespace Zuno {

XODDataMessage::XODDataMessage(HttpRequestHandlerBase* handler, Poco::Net::HTTPServerRequest& request,
                               Poco::Net::HTTPServerResponse& response,
                               Poco::SharedPtr<Poco::SynchronizedObject> waitObject)
  : Util::DataWaitMessageBase(std::move(waitObject)), m_handler(handler), m_request(request), m_response(response)
{}

XODDataMessage::XODDataMessage(HttpRequestHandlerBase* handler, Poco::Net::HTTPServerRequest& request,
                               Poco::Net::HTTPServerResponse& response)
  : XODDataMessage(handler, request, response, Poco::SharedPtr<Poco::SynchronizedObject>())
{}

XODDataMessage::~XODDataMessage() = default;

void XODDataMessage::processData()
{
  m_processed = true;
  m_handler->processRequestSync(m_request, m_response);
}

void XODDataMessage::destroyData()
{
  if (!m_processed)
  {
    // The sender must be released whatever the answer does.
    try
    {
      HttpRequestHandlerBase::answerUnavailable(m_request, m_response, "");
    }
    catch (const Poco::Exception& exception)
    {
      ZUNO_LOG_ERROR << "destroyData: " << exception.displayText() << '\n';
    }
    catch (...)
    {
      ZUNO_LOG_ERROR << "destroyData: unknown exception!" << '\n';
    }
  }
  Util::DataWaitMessageBase::destroyData();
}

}  // namespace Zuno
