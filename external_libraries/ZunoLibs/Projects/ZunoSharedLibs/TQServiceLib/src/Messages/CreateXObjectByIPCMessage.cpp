/*
 * Runs an object-API create on the data thread in three steps: insert an empty element under the
 * body's "id" or a fresh UUID, write the body's values into it, then tell the resource
 * collection's subscriptions with a POST carrying the whole body. If the write fails, the inserted
 * element is deleted again, so the steps must stay in this order.
 */
#include "Messages/CreateXObjectByIPCMessage.h"

#include <Poco/JSON/Object.h>

#include "JSONDataCache/DBData/XObject.h"
#include "Logging/Log.h"
#include "Messages/ObjectMessageSupport.h"
#include "TQServiceJSONDataCache.h"

namespace Zuno {
namespace TQService {

using Mapping::OperationResult;

CreateXObjectByIPCMessage::~CreateXObjectByIPCMessage() = default;

bool CreateXObjectByIPCMessage::processDataWithReturn()
{
  DBData::XObject object;
  ObjectMessageSupport::takeId(m_body, object);
  if (m_cache.createXObject(m_service, m_resource, object) != OperationResult::ObjectCreated)
  {
    ZUNO_LOG_ERROR << "createXObject failed to insert element for " << m_service << "/" << m_resource << '\n';
    return false;
  }
  const OperationResult::Enum written =
    m_cache.updateXObject(DataLayer::JSONProcessingContext::InputIPC, m_service, m_resource, object, m_body);
  // ObjectUnchanged also counts as success: a body that holds only "id" sets no value, yet the
  // element now exists.
  if (written != OperationResult::ObjectUpdated && written != OperationResult::ObjectUnchanged)
  {
    ZUNO_LOG_ERROR << "updateXObject failed to update element for " << m_service << "/" << m_resource << '\n';
    // No element stays behind that the caller was told had not been created.
    m_cache.deleteXObject(object.getUUID());
    return false;
  }
  ObjectMessageSupport::changedResourceCollection(Command::HttpRequest::TYPE_POST, m_service, m_resource, m_body.get());
  return true;
}

}  // namespace TQService
}  // namespace Zuno
