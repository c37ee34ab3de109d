/*
 * Runs an object-API delete on the data thread. The cache removes the element by its UUID alone,
 * and only after that succeeds are the element's subscriptions told. The DELETE they get carries
 * an object holding just the "id", since the element's values are gone.
 */
#include "Messages/DeleteXObjectByIPCMessage.h"

#include <Poco/JSON/Object.h>

#include "Logging/Log.h"
#include "Messages/ObjectMessageSupport.h"
#include "TQServiceJSONDataCache.h"

namespace Zuno {
namespace TQService {

DeleteXObjectByIPCMessage::DeleteXObjectByIPCMessage(TQServiceJSONDataCache& cache, const std::string& service,
                                                     const std::string& resource, const std::string& uuid,
                                                     Poco::SharedPtr<Poco::SynchronizedObject> waitObject)
  : TQDataWaitMessageBase(std::move(waitObject), INITIAL, cache, service, resource), m_uuid(uuid)
{}

DeleteXObjectByIPCMessage::~DeleteXObjectByIPCMessage() = default;

bool DeleteXObjectByIPCMessage::processDataWithReturn()
{
  // A failed delete tells no subscription and yields false, the same value a refused or timed-out
  // call gives.
  if (!m_cache.deleteXObject(m_uuid))
  {
    ZUNO_LOG_ERROR << "deleteXObject failed to delete element for " << m_service << "/" << m_resource << '\n';
    return false;
  }
  Poco::JSON::Object deleted;
  deleted.set("id", m_uuid);
  ObjectMessageSupport::changedElement(Command::HttpRequest::TYPE_DELETE, m_service, m_resource, m_uuid, &deleted);
  return true;
}

}  // namespace TQService
}  // namespace Zuno
