#include "Messages/UpdateXObjectByIPCMessage.h"

#include <exception>
#include <utility>

#include <Poco/Exception.h>

#include "JSONDataCache/DBData/XObject.h"
#include "Logging/Log.h"
#include "Message/MessageSync.h"
#include "Messages/ObjectMessageSupport.h"
#include "TQServiceJSONDataCache.h"

namespace Zuno {
namespace TQService {

using Mapping::OperationResult;

UpdateXObjectByIPCMessage::UpdateXObjectByIPCMessage(TQServiceJSONDataCache& cache, const std::string& service,
                                                     const std::string& resource, const std::vector<Body>& bodies,
                                                     Poco::SharedPtr<Poco::SynchronizedObject> waitObject)
  : TQDataWaitMessageBase(std::move(waitObject), INITIAL, cache, service, resource), m_bodies(bodies)
{}

UpdateXObjectByIPCMessage::~UpdateXObjectByIPCMessage() = default;

bool UpdateXObjectByIPCMessage::processDataWithReturn()
{
  bool written = true;
  std::vector<std::pair<std::string, const Body*>> changed;
  changed.reserve(m_bodies.size());
  for (const Body& body : m_bodies)
  {
    std::string uuid;
    try
    {
      written = write(body, uuid) && written;
    }
    catch (const Poco::Exception& error)
    {
      // This element's write ends here, not the others'.
      ZUNO_LOG_ERROR << "UpdateXObject failed for " << m_service << "/" << m_resource << ": " << error.displayText()
                     << '\n';
      written = false;
    }
    catch (const std::exception& error)
    {
      ZUNO_LOG_ERROR << "UpdateXObject failed for " << m_service << "/" << m_resource << ": " << error.what() << '\n';
      written = false;
    }
    if (!uuid.empty())
    {
      changed.emplace_back(std::move(uuid), &body);
    }
  }
  // Told once every element holds its values, so that the first loads for the changes find
  // them all.
  for (const auto& [uuid, body] : changed)
  {
    if (Util::MessageSync::isStoppingOnThisThread())
    {
      break;  // the service stops: its subscriptions end unnotified, however many changes are left
    }
    Poco::JSON::Object values(**body);
    values.remove("id");
    ObjectMessageSupport::changedElement(Command::HttpRequest::TYPE_POST, m_service, m_resource, uuid, &values);
  }
  return written;
}

bool UpdateXObjectByIPCMessage::write(const Body& body, std::string& uuid)
{
  DBData::XObject object;
  ObjectMessageSupport::takeId(body, object);
  switch (m_cache.updateXObject(DataLayer::JSONProcessingContext::InputIPC, m_service, m_resource, object, body))
  {
    case OperationResult::ObjectUpdated:
      uuid = object.getUUID();
      return true;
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
