#include "Messages/UpdateXObjectByIPCMessage.h"

#include <Poco/JSON/Object.h>

#include "JSONDataCache/DBData/XObject.h"
#include "Logging/Log.h"
#include "Messages/ObjectMessageSupport.h"
#include "TQServiceJSONDataCache.h"

namespace Zuno {
namespace TQService {

using Mapping::OperationResult;

UpdateXObjectByIPCMessage::~UpdateXObjectByIPCMessage() = default;

bool UpdateXObjectByIPCMessage::processDataWithReturn()
{
  DBData::XObject object;
  ObjectMessageSupport::takeId(m_body, object);
  switch (m_cache.updateXObject(DataLayer::JSONProcessingContext::InputIPC, m_service, m_resource, object, m_body))
  {
    case OperationResult::ObjectUpdated:
    {
      Poco::JSON::Object values(*m_body);
      values.remove("id");
      ObjectMessageSupport::changedElement(Command::HttpRequest::TYPE_POST, m_service, m_resource, object.getUUID(),
                                           &values);
      return true;
    }
    case OperationResult::ObjectUnchanged:
      return true;
    case OperationResult::ErrorOnUpdate:
    case OperationResult::ServiceErrorOnUpdate:
      ZUNO_LOG_ERROR << "ErrorOnUpdate or ServiceErrorOnUpdate: UpdateXObject failed to update element for "
                     << m_service << "/" << m_resource << '\n';
      return false;
    default:
      ZUNO_LOG_ERROR << "UpdateXObject failed to update element for " << m_service << "/" << m_resource << '\n';
      return false;
  }
}

}  // namespace TQService
}  // namespace Zuno
