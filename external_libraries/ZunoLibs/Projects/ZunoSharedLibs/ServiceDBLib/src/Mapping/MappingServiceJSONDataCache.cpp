/*
 * Routes the values a JSON write run collects for a mapped service between the store and the
 * application's data handler, and answers access-checked reads and lookups. processAttributeValues
 * picks a route by processing context. Updates go to the handler as a view of a working copy.
 * Creations are written to the store and then shown to the handler, IPC input is only written, and
 * mapper-cache input is only previewed to the handler. convertProcessingData turns collected
 * values into typed attributes for the handler, writeValuesToDB writes them value by value, and
 * storePostedObjectRefs writes only object references after the handler accepts an update. The
 * remaining methods wrap engine selection, insertion and rule lookup in OperationResult codes or
 * HTTP statuses.
 */
#include "Mapping/MappingServiceJSONDataCache.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPServerRequest.h>

#include "Command/HttpRequest.h"
#include "Command/HttpResponse.h"
#include "Data/AttributeBase.h"
#include "DataAccess/ElementAccess.h"
#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/Element.h"
#include "JSONDataCache/DBData/Endpoint.h"
#include "JSONDataCache/DBData/Resource.h"
#include "JSONDataCache/DBData/XObject.h"
#include "JSONDataCache/DBData/ZunoDataConverter.h"
#include "Logging/Log.h"
#include "Mapping/IServiceDataHandler.h"

namespace Zuno {
namespace Mapping {

using ElementView = Service::DataAccess::ElementAccess;
using DBData::AttributeValue;
using DBData::XObject;

namespace {

// A value of a run that names no attribute is a broken run.
const AttributeValue& checked(const Poco::SharedPtr<AttributeValue>& value, const char* text)
{
  // Both the shared pointer and the attribute it names are tested, and either being null throws
  // with the caller's text, so callers can use the returned reference without further checks.
  if (value.isNull() || value->getAttribute().isNull())
  {
    throw Poco::NullPointerException(text);
  }
  return *value;
}

// The data handler sees a member-wise copy: its own id, name and UUID, the values shared with
// the processed object, so that the view shows them as the run changed them.
Poco::SharedPtr<XObject> viewedCopy(const XObject& object)
{
  return Poco::SharedPtr<XObject>(new XObject(object));
}

// The access rules of a resource or element type; false (with the error line) when it is
// absent, and when it has none.
template <typename Holder>
bool rulesOf(const Poco::SharedPtr<Holder>& holder, const std::string& name, std::vector<DBData::Endpoint>& out)
{
  if (holder.isNull())
  {
    ZUNO_LOG_ERROR << name << " not found" << '\n';
    return false;
  }
  // out is replaced, not appended to, so whatever the caller had in it is gone even when the
  // result is false.
  out = holder->getEndpoints();
  return !out.empty();
}

}  // namespace

MappingServiceJSONDataCache::MappingServiceJSONDataCache(Services& services, IServiceDataHandler* dataHandler)
  : JSONDataCache(services), m_dataHandler(dataHandler)
{
  // A null handler does not stop construction; each method that reaches the handler tests it again
  // and refuses with ErrorOnUpdate, and clearMapperCache then does nothing.
  if (m_dataHandler == nullptr)
  {
    ZUNO_LOG_FATAL << "DataHandler is missing" << '\n';
  }
}

MappingServiceJSONDataCache::~MappingServiceJSONDataCache() = default;

OperationResult::Enum MappingServiceJSONDataCache::processAttributeValues(JSONProcessingContext::Enum context,
                                                                          const std::string& service,
                                                                          const std::string& resource,
                                                                          XObject& object,
                                                                          Poco::SharedPtr<JSONExtractionMap_t> values)
{
  // Wraps the bare map in a JSONProcessingData with only extractionMap set, so the jsonObject
  // handed to the handler stays default.
  JSONProcessingData data;
  data.extractionMap = values;
  return processAttributeValues(context, service, resource, object, data);
}

OperationResult::Enum MappingServiceJSONDataCache::processAttributeValues(JSONProcessingContext::Enum context,
                                                                          const std::string& service,
                                                                          const std::string& resource,
                                                                          XObject& object, JSONProcessingData& data)
{
  // Each of the four contexts has its own route; any other value falls out of the switch to
  // ErrorOnUpdate.
  switch (context)
  {
  case JSONProcessingContext::InputUserToMapper:
    return processAttributeValuesInputUserToMapper(context, service, resource, object, data);
  case JSONProcessingContext::InputUserToDB:
    return processAttributeValuesInputUserToDB(context, service, resource, object, data);
  case JSONProcessingContext::InputIPC:
    return processAttributeValuesInputIPC(context, service, resource, object, data);
  case JSONProcessingContext::InputUserToMapperCache:
  {
    if (m_dataHandler == nullptr)
    {
      ZUNO_LOG_WARNING << "datahandler is NULL" << '\n';
      return OperationResult::ErrorOnUpdate;
    }
    const ElementView view(viewedCopy(object), service, resource, this);
    const ProcessingData processing = convertProcessingData(data, object.getDBID());
    // The handler's bool result is ignored and nothing is written to the store; with a handler
    // present the preview always answers ObjectProcessed, unless convertProcessingData throws
    // first on an unconvertible value.
    m_dataHandler->addToMapperCache(service, view, processing.attributes);
    return OperationResult::ObjectProcessed;
  }
  }
  return OperationResult::ErrorOnUpdate;
}

OperationResult::Enum MappingServiceJSONDataCache::processAttributeValuesInputUserToMapper(
  JSONProcessingContext::Enum, const std::string& service, const std::string& resource, XObject& object,
  JSONProcessingData& data)
{
  if (m_dataHandler == nullptr)
  {
    ZUNO_LOG_WARNING << "datahandler is NULL" << '\n';
    return OperationResult::ErrorOnUpdate;
  }
  const ElementView view(viewedCopy(object), service, resource, this);
  ProcessingData processing = convertProcessingData(data, object.getDBID());
  // The handler decides and writes accepted values itself; only ErrorOnUpdate becomes a failure
  // here, every other result passes through.
  const OperationResult::Enum result = m_dataHandler->handleUpdateXObject(service, resource, view, processing);
  if (result == OperationResult::ErrorOnUpdate)
  {
    ZUNO_LOG_WARNING << "Update " << service << "." << resource << "." << object.getUUID() << " via IPC failed."
                     << '\n';
    return OperationResult::ErrorOnUpdate;
  }
  // References are stored only after ObjectUpdated; ObjectProcessed and ObjectUnchanged store
  // nothing. A failed reference write turns the whole update into ErrorOnUpdate although the
  // handler already accepted it.
  if (result == OperationResult::ObjectUpdated && !data.extractionMap.isNull() &&
      !storePostedObjectRefs(service, resource, object, data))
  {
    ZUNO_LOG_WARNING << "Update " << service << "." << resource << "." << object.getUUID()
                     << " of poasted objects via IPC failed." << '\n';
    return OperationResult::ErrorOnUpdate;
  }
  return result;
}

OperationResult::Enum MappingServiceJSONDataCache::processAttributeValuesInputUserToDB(
  JSONProcessingContext::Enum, const std::string& service, const std::string& resource, XObject& object,
  JSONProcessingData& data)
{
  // The values are stored before the handler sees the object; a null or empty map gives
  // ObjectUnchanged and still goes on to the handler, only ErrorOnUpdate stops here.
  const OperationResult::Enum written = writeValuesToDB(service, resource, object.getUUID(), data.extractionMap);
  if (written == OperationResult::ErrorOnUpdate)
  {
    return written;
  }
  if (m_dataHandler == nullptr)
  {
    ZUNO_LOG_WARNING << "datahandler is NULL" << '\n';
    return OperationResult::ErrorOnUpdate;
  }
  const ElementView view(viewedCopy(object), service, resource, this);
  ProcessingData processing = convertProcessingData(data, object.getDBID());
  const OperationResult::Enum result = m_dataHandler->handleCreatedXObject(service, resource, view, processing);
  // Compares by the enum's order: any result ordered below ObjectUpdated is logged, but every
  // result is returned unchanged for the caller to act on.
  if (result < OperationResult::ObjectUpdated)
  {
    ZUNO_LOG_WARNING << "Update " << service << "." << resource << "." << object.getUUID() << " via IPC failed."
                     << '\n';
  }
  return result;
}

OperationResult::Enum MappingServiceJSONDataCache::processAttributeValuesInputIPC(JSONProcessingContext::Enum,
                                                                                  const std::string& service,
                                                                                  const std::string& resource,
                                                                                  XObject& object,
                                                                                  JSONProcessingData& data)
{
  // IPC input never reaches the handler; it is only written to the store.
  return writeValuesToDB(service, resource, object.getUUID(), data.extractionMap);
}

int MappingServiceJSONDataCache::queryCache(const Command::HttpRequest& request, Command::HttpResponse& response)
{
  const Command::UrlPath& url = request.getUrlPath();
  if (url.getCharacteristic() == Command::UrlPath::INVALID)
  {
    ZUNO_LOG_ERROR << "URL path invalid." << '\n';
    return Poco::Net::HTTPResponse::HTTP_BAD_REQUEST;
  }
  // Only a resource path is checked against access rules; any other valid path goes straight to
  // the engine.
  if (url.getCharacteristic() == Command::UrlPath::RESOURCE)
  {
    std::vector<DBData::Endpoint> endpoints;
    // A missing resource and a resource without rules both answer 404.
    if (!getResourceEndpoints(url.getService(), url.getResource(), endpoints))
    {
      return Poco::Net::HTTPResponse::HTTP_NOT_FOUND;
    }
    if (!DBData::Endpoint::checkGetAllowed(endpoints))
    {
      ZUNO_LOG_WARNING << "queryCache access denied by endpoints" << '\n';
      return Poco::Net::HTTPResponse::HTTP_FORBIDDEN;
    }
  }
  return JSONDataCache::queryCache(request, response, request.getHttpRequest().serverAddress().port());
}

Poco::SharedPtr<XObject> MappingServiceJSONDataCache::resolveObjectReferenceByDbId(const long& dbId)
{
  // Qualified so the engine's selection is called rather than this class's overload with an output
  // object; -1 is the expansion level.
  return JSONDataCache::selectXObject(dbId, -1);
}

ProcessingData MappingServiceJSONDataCache::convertProcessingData(const JSONProcessingData& data, const long& dbId)
{
  ProcessingData result;
  // dbId and jsonObject are set even without values, so the handler still learns which object the
  // run concerns.
  result.dbId = dbId;
  result.jsonObject = data.jsonObject;
  // Without a map attributes stays as default-constructed; with one it is allocated, and stays an
  // empty map when every value is skipped.
  if (data.extractionMap.isNull())
  {
    return result;
  }
  result.attributes = new ProcessingData::Attributes();
  for (const auto& entry : *data.extractionMap)
  {
    const AttributeValue& value = checked(entry.second, "Can not convert invalid attribute value list");
    // Example: a map with "a" holding 5 and "b" holding an empty value yields attributes with only
    // "a"; empty values are dropped, not converted.
    if (value.getValue().isEmpty())
    {
      ZUNO_LOG_DEBUG << "MappingServiceJSONDataCache::convertProcessingData: ignore empty attribute value "
                     << value.getName() << '\n';
      continue;
    }
    Poco::SharedPtr<Data::AttributeBase> attribute;
    try
    {
      // A converter exception is logged with its detail and replaced by a DataException with a
      // fixed text, so callers catch one type; the partly filled result is lost with the throw.
      attribute = DBData::ZunoDataConverter::createAttribute(dbId, value);
    }
    catch (const Poco::Exception& e)
    {
      ZUNO_LOG_ERROR << "Failed to convert DBData attribute to Zuno::Data::Attribute - " << e.displayText() << '\n';
      throw Poco::DataException("Failed to convert DBData attribute to Zuno::Data::Attribute");
    }
    // A converter that returns null is treated like one that threw.
    if (attribute.isNull())
    {
      throw Poco::DataException("Failed to convert DBData attribute to Zuno::Data::Attribute");
    }
    (*result.attributes)[entry.first] = attribute;
  }
  return result;
}

OperationResult::Enum MappingServiceJSONDataCache::writeValuesToDB(const std::string& service,
                                                                   const std::string& resource,
                                                                   const std::string& uuid,
                                                                   Poco::SharedPtr<JSONExtractionMap_t> values)
{
  // A null and an empty map both mean nothing to write, reported as ObjectUnchanged rather than as
  // an error.
  if (values.isNull() || values->empty())
  {
    return OperationResult::ObjectUnchanged;
  }
  for (auto& entry : *values)
  {
    checked(entry.second, "Invalid attribute value");
    AttributeValue& value = *entry.second;
    // Array values and single values go through different engine updates.
    const bool written = value.isArray() ? updateCacheArrayAttributeValueById(value, true)
                                         : updateCacheAttributeValueById(value, true);
    // The loop stops at the first refused value; values written before it stay written, so a
    // failure can leave the object partly updated.
    if (!written)
    {
      ZUNO_LOG_ERROR << (value.isArray() ? "User update of array attribute value " : "User update of attribute value ")
                     << service << "." << resource << "." << uuid << "." << value.getName() << " failed." << '\n';
      return OperationResult::ErrorOnUpdate;
    }
  }
  return OperationResult::ObjectUpdated;
}

bool MappingServiceJSONDataCache::storePostedObjectRefs(const std::string& service, const std::string& resource,
                                                        XObject& object, JSONProcessingData& data)
{
  // Unlike writeValuesToDB, a null map here throws instead of returning a result.
  if (data.extractionMap.isNull())
  {
    throw Poco::NullPointerException("No values to store");
  }
  // Only ObjectRef entries are copied; the entries hold shared pointers, so the same
  // AttributeValue objects are written.
  Poco::SharedPtr<JSONExtractionMap_t> references(new JSONExtractionMap_t());
  for (const auto& entry : *data.extractionMap)
  {
    if (checked(entry.second, "Invalid attribute value").getType() == DBData::ObjectRef)
    {
      references->insert(entry);
    }
  }
  // No references means success without touching the store; otherwise the map is non-empty, so
  // writeValuesToDB answers ObjectUpdated or ErrorOnUpdate.
  return references->empty() ||
         writeValuesToDB(service, resource, object.getUUID(), references) != OperationResult::ErrorOnUpdate;
}

std::string MappingServiceJSONDataCache::getLocation(const std::string& service, const std::string& resource,
                                                     const std::string& uuid)
{
  // Example: service "svc", resource "res" and uuid "u1" give "/svc/res/u1"; no part is escaped.
  return "/" + service + "/" + resource + "/" + uuid;
}

bool MappingServiceJSONDataCache::getElementEndpoints(const std::string& service, const std::string& resource,
                                                      std::vector<DBData::Endpoint>& out) const
{
  return rulesOf(selectElement(service, resource), "Element info for resource " + service + "." + resource, out);
}

bool MappingServiceJSONDataCache::getResourceEndpoints(const std::string& service, const std::string& resource,
                                                       std::vector<DBData::Endpoint>& out) const
{
  return rulesOf(selectResource(service, resource), "Resource " + service + "/" + resource, out);
}

bool MappingServiceJSONDataCache::queryCacheEndpoints(const std::string& service, const std::string& resource,
                                                      std::vector<DBData::Endpoint>& out,
                                                      const std::string& element) const
{
  // element is only tested for emptiness: empty selects the resource's rules, any other name the
  // element type's rules.
  return element.empty() ? getResourceEndpoints(service, resource, out) : getElementEndpoints(service, resource, out);
}

OperationResult::Enum MappingServiceJSONDataCache::selectXObject(long dbId, XObject& out)
{
  // Same engine call as selectXObjectWithConstraints; only the success code differs,
  // ObjectUnchanged here and ObjectUpdated there.
  if (selectXObjectByID(dbId, out, 0, false))
  {
    return OperationResult::ObjectUnchanged;
  }
  ZUNO_LOG_ERROR << "select XObject failed to select element by DBID" << dbId << '\n';
  return OperationResult::ErrorOnUpdate;
}

OperationResult::Enum MappingServiceJSONDataCache::selectXObjectWithConstraints(const std::string& service,
                                                                                const std::string& resource,
                                                                                long dbId, XObject& out)
{
  // service and resource serve only the failure log; the object is found by dbId alone.
  if (selectXObjectByID(dbId, out, 0, false))
  {
    return OperationResult::ObjectUpdated;
  }
  ZUNO_LOG_ERROR << "select XObject failed to select element " << service << ", " << resource << '\n';
  return OperationResult::ErrorOnUpdate;
}

OperationResult::Enum MappingServiceJSONDataCache::selectXObjectWithoutConstraints(const std::string& service,
                                                                                   const std::string& resource,
                                                                                   long dbId, XObject& out)
{
  return selectXObjectWithConstraints(service, resource, dbId, out);
}

OperationResult::Enum MappingServiceJSONDataCache::insertXObject(const std::string& service,
                                                                 const std::string& resource, XObject& object)
{
  if (JSONDataCache::insertXObject(service, resource, object))
  {
    return OperationResult::ObjectCreated;
  }
  ZUNO_LOG_ERROR << "updateAttributeValueFromXObject failed to insert element " << service << ", " << resource
                 << '\n';
  return OperationResult::ErrorOnUpdate;
}

OperationResult::Enum MappingServiceJSONDataCache::insertCacheXObjectWithJSON(JSONProcessingContext::Enum context,
                                                                              const std::string& service,
                                                                              const std::string& resource,
                                                                              XObject& object,
                                                                              const Poco::JSON::Object& json)
{
  // The object must exist before its values can be written; a failed insert leaves nothing to
  // undo.
  if (insertXObject(service, resource, object) == OperationResult::ErrorOnUpdate)
  {
    return OperationResult::ErrorOnUpdate;
  }
  // Any run result but ErrorOnUpdate, ObjectUnchanged included, counts as a successful creation.
  if (processJSONValues(context, service, resource, object, &json) != OperationResult::ErrorOnUpdate)
  {
    return OperationResult::ObjectCreated;
  }
  ZUNO_LOG_ERROR << "Failed to initialise newly created XObject " << object.getUUID()
                 << ". Incomplete xObject will be removed." << '\n';
  // Removes the inserted object by UUID so no half-initialised element remains; the deletion's own
  // result is not checked.
  deleteXObject(object.getUUID());
  return OperationResult::ErrorOnUpdate;
}

OperationResult::Enum MappingServiceJSONDataCache::updateCacheXObjectWithJSON(JSONProcessingContext::Enum context,
                                                                              const std::string& service,
                                                                              const std::string& resource,
                                                                              XObject& object,
                                                                              Poco::SharedPtr<Poco::JSON::Object> json)
{
  // The UUID is copied first because object is the output of the selection and is overwritten by
  // it.
  const std::string uuid = object.getUUID();
  if (!selectXObjectByUUID(service, resource, uuid, object, 0, false))
  {
    ZUNO_LOG_ERROR << "No attribute values found." << '\n';
    return OperationResult::ErrorOnUpdate;
  }
  return processJSONValues(context, service, resource, object, json.get());
}

bool MappingServiceJSONDataCache::getXObjectsWithAttributesOfValues(const std::string& service,
                                                                    const std::string& resource, XObjects& out,
                                                                    const AttributeCriteria& criteria)
{
  std::vector<std::int64_t> ids;
  // Empty criteria select every object id of the resource; otherwise only ids whose attributes
  // match the criteria.
  const bool found = criteria.empty() ? selectXObjectIDsOfResource(service, resource, ids)
                                      : selectXObjectIDsWithAttributesOfValues(service, resource, ids, criteria);
  if (!found)
  {
    ZUNO_LOG_DEBUG << "Failed to find xobjects with of given values." << '\n';
    return false;
  }
  // out is appended to, never cleared; the reservation covers its current size plus the found ids.
  out.reserve(out.size() + ids.size());
  for (const auto id : ids)
  {
    Poco::SharedPtr<XObject> object(new XObject());
    // One failed load returns false, but the objects already appended stay in out.
    if (!selectXObjectByID(id, *object, 0, false))
    {
      ZUNO_LOG_ERROR << "Failed to find xobjects of given values and id " << id << "." << '\n';
      return false;
    }
    out.push_back(object);
  }
  return true;
}

bool MappingServiceJSONDataCache::getXObjectsWithAttributesOfValues(const std::string& service,
                                                                    const std::string& resource, XObjects& out)
{
  return getXObjectsWithAttributesOfValues(service, resource, out, AttributeCriteria());
}

void MappingServiceJSONDataCache::clearMapperCache(const std::string& service)
{
  // Without a handler nothing happens; the handler's bool result is ignored.
  if (m_dataHandler != nullptr)
  {
    m_dataHandler->clearMapperCache(service);
  }
}

}  // namespace Mapping
}  // namespace Zuno
