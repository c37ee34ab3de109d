/*
 * Helpers shared by the object-API messages: reading an element's UUID out of a JSON body, and
 * forwarding a change to the SubscrTriggerTQService in the service locator, marked as an
 * application change. Each notify helper looks the trigger up on every call, so a trigger
 * registered later is found; with none registered, the change goes nowhere and nothing fails.
 */
#include "Messages/ObjectMessageSupport.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>

#include "ApplicationServices/ApplicationServices.h"
#include "JSONDataCache/DBData/UUID.h"
#include "JSONDataCache/DBData/XObject.h"
#include "SubscrTriggerTQService.h"

namespace Zuno {
namespace TQService {

void ObjectMessageSupport::takeId(const Poco::SharedPtr<Poco::JSON::Object>& body, DBData::XObject& object)
{
  // This check comes first because has() would dereference the null pointer; the exception leaves
  // the message's work.
  if (body.isNull())
  {
    throw Poco::NullPointerException("No JSON body");
  }
  // Without "id" the object's UUID is left as it was. For a create, createXObject then assigns
  // one; for an update, the select by that UUID decides the outcome.
  if (body->has("id"))
  {
    object.setUUID(DBData::UUID(body->get("id").convert<std::string>()));
  }
}

void ObjectMessageSupport::changedResourceCollection(Command::HttpRequest::RequestType type, const std::string& service,
                                                     const std::string& resource, const Poco::JSON::Object* data)
{
  if (const Poco::SharedPtr<SubscrTriggerTQService> found = ApplicationServices::getService<SubscrTriggerTQService>())
  {
    found->changedResourceCollection(type, service, resource, data, Service::ChangeOrigin::APPLICATION);
  }
}

void ObjectMessageSupport::changedElement(Command::HttpRequest::RequestType type, const std::string& service,
                                          const std::string& resource, const std::string& uuid,
                                          const Poco::JSON::Object* data)
{
  if (const Poco::SharedPtr<SubscrTriggerTQService> found = ApplicationServices::getService<SubscrTriggerTQService>())
  {
    found->changedElement(type, service, resource, uuid, data, Service::ChangeOrigin::APPLICATION);
  }
}

void ObjectMessageSupport::changedElements(
  Command::HttpRequest::RequestType type, const std::string& service, const std::string& resource,
  const std::vector<std::pair<std::string, const Poco::JSON::Object*>>& elements)
{
  if (const Poco::SharedPtr<SubscrTriggerTQService> found = ApplicationServices::getService<SubscrTriggerTQService>())
  {
    found->changedElements(type, service, resource, elements, Service::ChangeOrigin::APPLICATION);
  }
}

}  // namespace TQService
}  // namespace Zuno
