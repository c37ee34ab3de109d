#include "Messages/UpdateXObjectByIPCMessage.h"

#include <exception>
#include <utility>

#include <Poco/Exception.h>

#include "JSONDataCache/DBData/XObject.h"
#include "Logging/Log.h"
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
  // What each changed element was told to have been written: its body without the "id". Room
  // for all is made first, so that the pointers to them stay valid.
  std::vector<Poco::JSON::Object> values;
  values.reserve(m_bodies.size());
  std::vector<std::pair<std::string, const Poco::JSON::Object*>> changed;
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
      values.emplace_back(*body);
      values.back().remove("id");
      changed.emplace_back(std::move(uuid), &values.back());
    }
  }
  // Told once every element holds its values, so that the first loads for the changes find
  // them all; and told as one change, so that the collection's subscriptions are walked once
  // for all of them.
  if (!changed.empty())
  {
    ObjectMessageSupport::changedElements(Command::HttpRequest::TYPE_POST, m_service, m_resource, changed);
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
