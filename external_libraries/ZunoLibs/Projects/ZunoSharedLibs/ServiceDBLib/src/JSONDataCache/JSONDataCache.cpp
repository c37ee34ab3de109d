/*
 * Keeps the in-memory service database and answers queries against it. The schema (services, their
 * resources and element types) is held by reference to the caller's map, and the stored objects
 * live in m_cache. Selecting an object fills a fresh XObject from the store and expands its
 * references to a level; any dangling reference found on the way is written back to the store as
 * removed. A query resolves its URL to an InitialCacheData, checks port and access rules, then
 * answers the service, resource or element it names, over HTTP or a web socket through the same
 * templates. Inserts, deletes and value updates keep m_cache and each element type's indexes in
 * step.
 */
#include "JSONDataCache/JSONDataCache.h"

#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <utility>

#include <Poco/Bugcheck.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/UUID.h>

#include "Command/HttpResponse.h"
#include "Command/Query/AnyValueSearch.h"
#include "Command/Query/AttributeValueSearch.h"
#include "Command/Query/QueryFilterJSON.h"
#include "Command/RequestBase.h"
#include "Command/ResponseObject.h"
#include "Command/UrlPath.h"
#include "Command/WebSocketResponseObject.h"
#include "JSONDataCache/DBData/Attribute.h"
#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/Element.h"
#include "JSONDataCache/DBData/Endpoint.h"
#include "JSONDataCache/DBData/IAttributeIndex.h"
#include "JSONDataCache/DBData/Resource.h"
#include "JSONDataCache/DBData/Service.h"
#include "JSONDataCache/DBData/XObject.h"
#include "JSONDataCache/DBDataToJSONTransformator.h"
#include "Logging/Log.h"

namespace Zuno {
namespace JSONDataCache {

using Command::HttpResponse;
using Command::QueryFilterJSON;
using Command::RequestBase;
using Command::ResponseObject;
using Command::UrlPath;
using Command::WebSocketResponseObject;
using DBData::AttributeValue;
using DBData::Element;
using DBData::XObject;
using Poco::Dynamic::Var;
using HTTPStatus = Poco::Net::HTTPResponse::HTTPStatus;

namespace {

// The UUID text of the element an object reference names, as written in its URL. Throws
// when the value names no element.
std::string extractReferenceUuid(const Var& value)
{
  return Command::UrlPath(DBData::Attribute::resolveObjectRef(value)).getElement();
}

// "(name,type - XObj: uuid)" of the update log lines.
std::string describe(const AttributeValue& value, const XObject& object)
{
  return value.getName() + "," + std::to_string(static_cast<std::uint32_t>(value.getType())) + " - XObj: " +
         object.getUUID() + ")";
}

// The stored object that owns a value, with its element type; anything else means the
// model is broken.
Poco::SharedPtr<XObject> ownerOf(const DBData::XObjectCache& cache, const AttributeValue& value)
{
  Poco::SharedPtr<XObject> stored = cache.get(value.getParent());
  if (stored.isNull() || stored->getElement().isNull())
  {
    poco_bugcheck();
  }
  return stored;
}

// Whether the access rules allow clients to read what the query names: the rules of the
// resource for its collection, those of the element type for one of its objects.
bool readAllowed(const InitialCacheData& target)
{
  const std::vector<DBData::Endpoint>* rules = nullptr;
  if (target.characteristic == UrlPath::RESOURCE)
  {
    rules = &target.resource->getEndpoints();
  }
  else if (target.characteristic == UrlPath::ELEMENT)
  {
    rules = &target.element->getEndpoints();
  }
  // Only resource and element queries carry rules here. A service query has none and is always
  // allowed.
  if (rules == nullptr || DBData::Endpoint::checkGetAllowed(*rules))
  {
    return true;
  }
  ZUNO_LOG_WARNING << "queryCache access denied by endpoints" << '\n';
  return false;
}

// "/service/resource/" as the query log lines quote it.
std::string quotedPath(const Command::UrlPath& url, bool withElement)
{
  // For service lights, resource bulbs and element u with withElement set, the result is
  // "/lights/bulbs/u/" in quotes.
  return "\"/" + url.getService() + "/" + url.getResource() + "/" + (withElement ? url.getElement() + "/" : "") + "\"";
}

// The DB ids of the element type's objects, ascending.
std::vector<std::int64_t> ascendingIds(const Element& element)
{
  std::vector<std::int64_t> ids;
  ids.reserve(element.getXObjectIds().size());
  for (const auto& entry : element.getXObjectIds())
  {
    ids.push_back(entry.first);
  }
  return ids;
}

// The stored objects a collection query reads in place, written into JSON only as far as the
// query reads them: whole where it searches or answers, by their sorted members where it only
// sorts. A written object is kept until the page takes it. Lives for one query on the data
// thread.
class StoredObjects : public Command::CollectionSource
{
public:
  // Objects are held by reference, so the vector must outlive this source. Both caches start with
  // one null slot per object.
  StoredObjects(const JSONDataCache::XObjects& objects, int level, DBDataToJSONTransformator::StoredObjectLookup lookup)
    : m_objects(objects), m_level(level), m_lookup(std::move(lookup)), m_whole(objects.size()),
      m_members(objects.size())
  {
  }

  std::size_t size() const override { return m_objects.size(); }

  const Poco::JSON::Object& element(std::size_t index) override
  {
    // Writes the whole object once; later calls and take reuse it.
    if (m_whole[index].isNull())
    {
      m_whole[index] = write(index, nullptr);
    }
    return *m_whole[index];
  }

  const Poco::JSON::Object& members(std::size_t index, const std::vector<std::string>& names) override
  {
    // A whole object that is already written serves for any names, since it holds every member.
    if (!m_whole[index].isNull())
    {
      return *m_whole[index];
    }
    // Cached per index, not per names: a later call for this index with other names gets the
    // object written for the first names.
    if (m_members[index].isNull())
    {
      m_members[index] = write(index, &names);
    }
    return *m_members[index];
  }

  // Only objects whose "id" is their UUID are read in place.
  std::string idText(std::size_t index) override { return m_objects[index]->getUUID(); }

  Poco::SharedPtr<Poco::JSON::Object> take(std::size_t index) override
  {
    // Makes sure the whole object exists, then hands it over and leaves the slot null. A later
    // element call for this index writes it again.
    element(index);
    Poco::SharedPtr<Poco::JSON::Object> taken;
    taken.swap(m_whole[index]);
    return taken;
  }

private:
  Poco::JSON::Object::Ptr write(std::size_t index, const std::vector<std::string>* names) const
  {
    Poco::JSON::Object::Ptr object(new Poco::JSON::Object());
    // The result is not checked. selectStoredInPlace admits only objects with values, and for
    // those writeObject returns true.
    DBDataToJSONTransformator::transformStoredXObjectToJSONObject(*m_objects[index], *object, m_level, m_lookup, names);
    return object;
  }

  const JSONDataCache::XObjects& m_objects;
  const int m_level;
  const DBDataToJSONTransformator::StoredObjectLookup m_lookup;
  std::vector<Poco::JSON::Object::Ptr> m_whole;
  std::vector<Poco::JSON::Object::Ptr> m_members;
};

}  // namespace

JSONDataCache::JSONDataCache(Services& services) : m_services(services)
{
  // A throwaway object supplies a fresh UUID, so every cache instance has its own identity,
  // answered for the root id keyword.
  DBData::XObjectBase identity;
  identity.generateId();
  m_uuid = identity.getId();
}

JSONDataCache::~JSONDataCache() = default;

Poco::SharedPtr<DBData::Service> JSONDataCache::selectService(const std::string& service) const
{
  const auto found = m_services.find(service);
  return found == m_services.end() ? Poco::SharedPtr<DBData::Service>() : found->second;
}

bool JSONDataCache::selectService(const std::string& service, DBData::Service& out) const
{
  const auto found = m_services.find(service);
  if (found == m_services.end())
  {
    return false;
  }
  // Assigns the schema object into out, where the overload above shares the pointer.
  out = *found->second;
  return true;
}

bool JSONDataCache::selectServices(std::vector<Poco::SharedPtr<DBData::Service>>& out) const
{
  // Appends without clearing out, so entries the caller already held also count towards a true
  // result.
  for (const auto& entry : m_services)
  {
    out.push_back(entry.second);
  }
  return !out.empty();
}

Poco::SharedPtr<DBData::Resource> JSONDataCache::selectResource(const std::string& service,
                                                                const std::string& resource) const
{
  const auto found = selectService(service);
  return found.isNull() ? Poco::SharedPtr<DBData::Resource>() : found->getResource(resource);
}

bool JSONDataCache::selectResource(const std::string& service, const std::string& resource, DBData::Resource& out,
                                   bool) const
{
  const auto found = selectResource(service, resource);
  if (found.isNull())
  {
    return false;
  }
  out = *found;
  return true;
}

bool JSONDataCache::selectResources(const std::string& service,
                                    std::vector<Poco::SharedPtr<DBData::Resource>>& out) const
{
  const auto found = selectService(service);
  if (found.isNull())
  {
    return false;
  }
  // Appends like selectServices. It also returns false when the service is unknown.
  for (const auto& entry : found->getResources())
  {
    out.push_back(entry.second);
  }
  return !out.empty();
}

Poco::SharedPtr<Element> JSONDataCache::selectElement(const std::string& service, const std::string& resource) const
{
  const auto found = selectResource(service, resource);
  return found.isNull() ? Poco::SharedPtr<Element>() : found->getElement();
}

std::string JSONDataCache::selectResourceElementName(const std::string& service, const std::string& resource) const
{
  auto element = selectElement(service, resource);
  return element.isNull() ? std::string() : element->getName();
}

bool JSONDataCache::selectXObjectIDsOfResource(const std::string& service, const std::string& resource,
                                               std::vector<std::int64_t>& ids) const
{
  auto element = selectElement(service, resource);
  if (element.isNull())
  {
    return false;
  }
  // Replaces ids; false when the element type has no objects.
  ids = element->getAllXObjectIds();
  return !ids.empty();
}

bool JSONDataCache::existsObjectWithId(std::int64_t id) const
{
  if (m_cache.exists(id))
  {
    ZUNO_LOG_TRACE << "XObject ID " << id << " found in XObject Cache" << '\n';
    return true;
  }
  ZUNO_LOG_DEBUG << "XObject ID " << id << " NOT found in XObject Cache" << '\n';
  return false;
}

template <typename Key>
Poco::SharedPtr<XObject> JSONDataCache::selectStored(const Key& key, const char* keyWord, int level)
{
  // The object is filled from the store under key, then selectValues expands it, which may prune
  // dangling references from the store itself.
  Poco::SharedPtr<XObject> object(new XObject());
  if (!m_cache.get(key, *object, true))
  {
    ZUNO_LOG_WARNING << "Can not find XObject with " << keyWord << " " << key << '\n';
    return Poco::SharedPtr<XObject>();
  }
  selectValues(*object, level);
  return object;
}

Poco::SharedPtr<XObject> JSONDataCache::selectXObject(std::int64_t id, int level)
{
  return selectStored(id, "ID", level);
}

Poco::SharedPtr<XObject> JSONDataCache::selectXObject(const std::string& uuid, int level)
{
  return selectStored(uuid, "UUID", level);
}

Poco::SharedPtr<XObject> JSONDataCache::selectXObject(const std::string& service, const std::string& resource,
                                                      const std::string& uuid, int level)
{
  Poco::SharedPtr<XObject> object(new XObject());
  if (!selectXObjectByUUID(service, resource, uuid, *object, level, false))
  {
    ZUNO_LOG_WARNING << "Can not find XObject /" << service << "/" << resource << "/" << uuid << '\n';
    return Poco::SharedPtr<XObject>();
  }
  return object;
}

bool JSONDataCache::selectXObjectByID(std::int64_t id, XObject& out, int level, bool)
{
  auto selected = selectXObject(id, level);
  if (selected.isNull())
  {
    return false;
  }
  // Swaps, so out gets the selected object and its former contents go away with selected.
  out.swap(*selected);
  return true;
}

bool JSONDataCache::selectXObjectByUUID(const std::string& service, const std::string& resource,
                                        const std::string& uuid, XObject& out, int level, bool)
{
  auto element = selectElement(service, resource);
  if (element.isNull())
  {
    ZUNO_LOG_WARNING << "Can not find element info for resource " << service << "/" << resource << " not found."
                     << '\n';
    return false;
  }
  // The object is selected, with any pruning this causes, before its element type is checked. A
  // UUID of another resource therefore still expands and prunes before false is returned.
  auto selected = selectXObject(uuid, level);
  if (selected.isNull())
  {
    return false;
  }
  // Element types are compared by DB id. An object of another resource's type counts as not found.
  if (selected->getElement().isNull() || selected->getElement()->getDBID() != element->getDBID())
  {
    ZUNO_LOG_WARNING << "Can not find element " << service << "/" << resource << "/" << uuid << '\n';
    return false;
  }
  out.swap(*selected);
  return true;
}

bool JSONDataCache::selectXObjectsFromElement(const Element& element, XObjects& out, int level)
{
  // Objects come in ascending DB id order, and missing ones are skipped.
  out = selectXObjectsByIds(ascendingIds(element), level);
  return !out.empty();
}

JSONDataCache::XObjects JSONDataCache::selectXObjectsByIds(const std::vector<std::int64_t>& ids, int level)
{
  XObjects selected;
  selected.reserve(ids.size());
  for (const std::int64_t id : ids)
  {
    // Each id is selected on its own, so one object's pruning is already in the store when the
    // next object is selected.
    Poco::SharedPtr<XObject> object = selectXObject(id, level);
    if (object.isNull())
    {
      ZUNO_LOG_WARNING << "Could not find XObject with DB ID " << id << '\n';
      continue;
    }
    selected.push_back(object);
  }
  return selected;
}

bool JSONDataCache::selectStoredInPlace(const std::vector<std::int64_t>& ids, int level, XObjects& out) const
{
  // All or nothing: one id that cannot be read in place makes the caller select copies for every
  // id, discarding what out already took.
  out.reserve(ids.size());
  for (const std::int64_t id : ids)
  {
    // These are the store's own objects, shared rather than filled copies, so nothing here may
    // change them.
    Poco::SharedPtr<XObject> stored = m_cache.get(id);
    // An object without values cannot be written: the answer fails, as the copies tell.
    if (stored.isNull() || stored->getAttributeValues().empty() || !isPlainSelection(*stored, level))
    {
      return false;
    }
    out.push_back(stored);
  }
  return true;
}

// Answers whether selecting a copy at this level would leave the store untouched and write the
// same JSON as reading the object in place.
bool JSONDataCache::isPlainSelection(const XObject& object, int level) const
{
  const AttributeValue* identity = nullptr;
  for (const auto& value : object.getAttributeValues())
  {
    if (value.isNull())
    {
      continue;  // a copy leaves it out
    }
    // A value without a DB id or attribute would make selectValues bugcheck; sending it down the
    // copy path keeps that behaviour.
    if (value->getDBID() == -1 || value->getAttribute().isNull())
    {
      return false;
    }
    // Values that the level hides, and empty values, are neither written nor followed.
    if ((level < 0 && !DBData::Attribute::isDefaultAttribute(value->getName())) || value->getValue().isEmpty())
    {
      continue;
    }
    if (value->getName() == "id")
    {
      identity = value.get();
    }
    if (value->getType() != DBData::ObjectRef)
    {
      continue;
    }
    // Nothing else follows references beyond the level (no default attribute is one).
    if (level < 0)
    {
      return false;
    }
    const Var& held = value->getValue();
    if (!value->isArray())
    {
      // Each reference lowers the level by one, and a negative level stops before any reference.
      // The recursion therefore goes at most level + 1 deep, even when objects refer to each
      // other.
      if (!isPlainReference(held, level - 1))
      {
        return false;
      }
      continue;
    }
    // selectValues reads arrays through extractArray. Anything but a ValueVectorPtr goes the copy
    // path, where that call decides.
    if (held.type() != typeid(DBData::ValueVectorPtr))
    {
      return false;
    }
    const DBData::ValueVectorPtr& items = held.extract<DBData::ValueVectorPtr>();
    // An empty array is cleared in a copy but written as null in place, so the two outputs would
    // differ.
    if (items.isNull() || items->empty())
    {
      return false;
    }
    for (const Var& item : *items)
    {
      if (!isPlainReference(item, level - 1))
      {
        return false;
      }
    }
  }
  // Without a stored id, writeObject adds the UUID itself, which matches what idText answers.
  return identity == nullptr || isIntactIdentity(*identity, object);
}

bool JSONDataCache::isPlainReference(const Var& reference, int level) const
{
  // Stored references are UUID texts; any other held type goes the copy path.
  if (reference.type() != typeid(std::string))
  {
    return false;
  }
  const Poco::SharedPtr<XObject> target = m_cache.get(reference.extract<std::string>());
  // A dangling reference returns false, so the copy path can prune it.
  return !target.isNull() && isPlainSelection(*target, level);
}

bool JSONDataCache::isIntactIdentity(const AttributeValue& identity, const XObject& object)
{
  // An array or reference id would not be written as the UUID text.
  if (identity.isArray() || identity.getType() == DBData::ObjectRef)
  {
    return false;
  }
  try
  {
    return identity.getValue().convert<std::string>() == object.getUUID();
  }
  catch (const Poco::Exception&)
  {
    // A value that cannot become text counts as not intact.
    return false;
  }
}

void JSONDataCache::selectValues(XObject& object, int level)
{
  for (const auto& entry : object.getAttributeValues())
  {
    if (entry.isNull())
    {
      poco_bugcheck();
    }
    if (entry->getDBID() == -1 || entry->getAttribute().isNull())
    {
      poco_bugcheck_msg("Invalid AttributeValue instance");
    }
    Poco::SharedPtr<AttributeValue> value = entry;
    // Beyond the level, a value that is not a default attribute is emptied in the copy, so the
    // writers skip it.
    if (level < 0 && !DBData::Attribute::isDefaultAttribute(value->getName()))
    {
      value->clear();
      continue;
    }
    // Only non-empty references need resolving; other values stay as stored.
    if (value->getValue().isEmpty() || value->getType() != DBData::ObjectRef)
    {
      continue;
    }
    if (value->isArray())
    {
      std::vector<std::string> uuids;
      // When extractArray fails or yields no UUIDs, only the copy's value is emptied; nothing is
      // written back to the store.
      if (!value->extractArray(uuids) || uuids.empty())
      {
        value->clear();
        continue;
      }
      DBData::ValueVectorPtr referenced(new DBData::ValueVector());
      referenced->reserve(uuids.size());
      for (const auto& uuid : uuids)
      {
        // Each UUID becomes the object selected one level down, held in the Var as a shared
        // XObject, which is what selectedReference reads.
        const auto target = selectXObject(uuid, level - 1);
        if (!target.isNull())
        {
          referenced->push_back(Var(target));
        }
      }
      // For three UUIDs of which one is gone, two objects remain and pruned is true.
      const bool pruned = referenced->size() < uuids.size();
      value->setValue(Var(referenced), false);
      if (pruned)
      {
        // Writes the shortened array back with removal allowed, so an array left with no object is
        // removed from the store and the index.
        updateCacheArrayAttributeValueById(*value, true);
        prunedDanglingReferences();
      }
      continue;
    }
    // A single reference must hold its UUID as text; Var::extract raises Poco::BadCastException
    // otherwise.
    const auto target = selectXObject(value->getValue().extract<std::string>(), level - 1);
    if (!target.isNull())
    {
      value->setValue(Var(target), false);
      continue;
    }
    ZUNO_LOG_ERROR << "Failed to retrieve references for " << object.getUUID() << " attribute " << value->getName()
                   << '\n';
    // The dangling reference is emptied and, with removal allowed, removed from the store and from
    // the element type's index.
    value->clear();
    updateCacheAttributeValueById(*value, true);
    prunedDanglingReferences();
  }
}

bool JSONDataCache::selectXObjectIDsWithAttributesOfValues(const std::string& service, const std::string& resource,
                                                           std::vector<std::int64_t>& ids,
                                                           const AttributeCriteria& criteria) const
{
  if (criteria.empty())
  {
    ZUNO_LOG_WARNING << "Don't use this function with empty parameters!" << '\n';
    return false;
  }
  auto element = selectElement(service, resource);
  if (element.isNull())
  {
    ZUNO_LOG_ERROR << "Element for resource /" << service << "/" << resource << " not found." << '\n';
    return false;
  }
  // Intersects the index hits of the criteria. The first known attribute replaces ids, and each
  // further one keeps only the ids it also hit. If color red hits {1, 2} and size L hits {2, 3},
  // ids ends as {2}.
  bool first = true;
  for (const auto& criterion : criteria)
  {
    const auto index = element->getIndexes().find(criterion.first);
    if (index == element->getIndexes().end() || index->second.isNull())
    {
      // Unknown attribute names are skipped. Criteria that are all unknown leave ids untouched and
      // still return true.
      ZUNO_LOG_WARNING << "JSONDataCache::selectXObjectIDsWithAttributesOfValues: attribute name " << criterion.first
                       << " not known." << '\n';
      continue;
    }
    const auto entries = index->second->find(criterion.second);
    if (first)
    {
      ids.clear();
      for (const auto& e : entries)
      {
        ids.push_back(e.getXObjId());
      }
      first = false;
      continue;
    }
    // Keeps an id only if the current criterion's entries also name it.
    ids.erase(std::remove_if(ids.begin(), ids.end(),
                             [&](std::int64_t id) {
                               return std::none_of(entries.begin(), entries.end(),
                                                   [id](const DBData::Index::IndexEntry& e) { return e.getXObjId() == id; });
                             }),
              ids.end());
  }
  return true;
}

HTTPStatus JSONDataCache::queryCache(const RequestBase& request, HttpResponse& response, std::uint16_t port)
{
  return answerQuery(request, response, port);
}

HTTPStatus JSONDataCache::queryCache(const RequestBase& request, WebSocketResponseObject& response, std::uint16_t port)
{
  return answerQuery(request, response, port);
}

template <typename Answer>
HTTPStatus JSONDataCache::answerQuery(const RequestBase& request, Answer& answer, std::uint16_t port)
{
  // Order matters. An unresolvable URL gives 404 before anything else, reserved keywords are
  // answered before any port or access check, and only then are the root and other targets told
  // apart.
  const UrlPath& url = request.getUrlPath();
  const InitialCacheData target = queryCacheInitial(url.getCharacteristic(), url.getService(), url.getResource());
  if (target.characteristic == UrlPath::INVALID)
  {
    return Poco::Net::HTTPResponse::HTTP_NOT_FOUND;
  }
  if (url.isReservedKeyword())
  {
    return answerReservedKeyword(target, answer);
  }
  if (target.characteristic == UrlPath::ROOT)
  {
    return queryCacheRoot(request, answer, port);
  }
  return queryTarget(request, target, answer, port);
}

HTTPStatus JSONDataCache::answerReservedKeyword(const InitialCacheData& target, HttpResponse& response) const
{
  // The identities and specifications are public: answered on any port.
  response.contentType = "text/plain";
  // Any characteristic not listed gives 404.
  switch (target.characteristic)
  {
  case UrlPath::ROOT_ID:
    response.setDataFromText(m_uuid.toString(), "text/plain");
    break;
  case UrlPath::SERVICE_ID:
    response.setDataFromText(target.service->getUUID(), "text/plain");
    break;
  case UrlPath::SERVICE_SPEC:
    response.setDataFromText(target.service->getSpec(), HttpResponse::CONTENT_TYPE_JSON);
    break;
  case UrlPath::RESOURCE_ID:
    response.setDataFromText(target.resource->getUUID(), "text/plain");
    break;
  case UrlPath::RESOURCE_SPEC:
    response.setDataFromText(target.resource->getSpec(), HttpResponse::CONTENT_TYPE_JSON);
    break;
  default:
    return Poco::Net::HTTPResponse::HTTP_NOT_FOUND;
  }
  return Poco::Net::HTTPResponse::HTTP_OK;
}

HTTPStatus JSONDataCache::answerReservedKeyword(const InitialCacheData& target, WebSocketResponseObject&) const
{
  ZUNO_LOG_WARNING << "Subscriptions to reserved keywords not allowed. ("
                   << static_cast<std::uint32_t>(target.characteristic) << ")" << '\n';
  return Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR;
}

HTTPStatus JSONDataCache::queryCacheRoot(const RequestBase&, WebSocketResponseObject&, std::uint16_t)
{
  ZUNO_LOG_ERROR << "Not implemented yet" << '\n';
  return Poco::Net::HTTPResponse::HTTP_NOT_FOUND;
}

HTTPStatus JSONDataCache::queryCacheRoot(const RequestBase& request, HttpResponse& response, std::uint16_t port)
{
  std::vector<Poco::SharedPtr<DBData::Service>> services;
  if (!selectServices(services))
  {
    ZUNO_LOG_WARNING << "queryCache services not found" << '\n';
    return Poco::Net::HTTPResponse::HTTP_NOT_FOUND;
  }
  // Port 0 lists every service. Any other port lists only the services on it, possibly none, which
  // still answers 200 with empty data.
  if (port != 0)
  {
    services.erase(std::remove_if(services.begin(), services.end(),
                                  [port](const Poco::SharedPtr<DBData::Service>& s) { return s->getPort() != port; }),
                   services.end());
  }
  Poco::JSON::Object::Ptr body(new Poco::JSON::Object());
  // The empty prefix makes uris start at the service name, as "/lights/".
  if (!DBDataToJSONTransformator::transformServicesToJSONObject(services, body, ""))
  {
    return Poco::Net::HTTPResponse::HTTP_NOT_FOUND;
  }
  Poco::JSON::Array::Ptr data = body->getArray(ResponseObject::FIELD_DATA);
  if (!data.isNull())
  {
    Poco::JSON::Array::Ptr filtered(new Poco::JSON::Array());
    // The query filters into a new array, and the root answer passes no paging object.
    QueryFilterJSON::filterJSONArrayByQuery(*data, request, *filtered);
    body->set(ResponseObject::FIELD_DATA, filtered);
  }
  response.setDataFromObject(body);
  return Poco::Net::HTTPResponse::HTTP_OK;
}

InitialCacheData JSONDataCache::queryCacheInitial(UrlPath::Characteristic characteristic, const std::string& service,
                                                  const std::string& resource) const
{
  InitialCacheData target;
  target.characteristic = characteristic;
  // The root needs no lookups; every other kind needs its service.
  if (characteristic == UrlPath::ROOT || characteristic == UrlPath::ROOT_ID)
  {
    return target;
  }
  target.service = selectService(service);
  if (target.service.isNull())
  {
    ZUNO_LOG_WARNING << "Selection of Service \"/" << service << "\" failed." << '\n';
    target.characteristic = UrlPath::INVALID;
    return target;
  }
  switch (characteristic)
  {
  case UrlPath::SERVICE:
  case UrlPath::SERVICE_ID:
  case UrlPath::SERVICE_SPEC:
    return target;
  case UrlPath::RESOURCE:
  case UrlPath::RESOURCE_ID:
  case UrlPath::RESOURCE_SPEC:
  case UrlPath::ELEMENT:
  {
    const Poco::SharedPtr<DBData::Resource> found = target.service->getResource(resource);
    // A resource without an element type counts as missing, so later code can use target.element
    // without checking it.
    if (found.isNull() || found->getElement().isNull())
    {
      ZUNO_LOG_WARNING << "Selection of Resource \"/" << service << "/" << resource << "/\" failed." << '\n';
      target.characteristic = UrlPath::INVALID;
      return target;
    }
    target.resource = found;
    target.element = found->getElement();
    return target;
  }
  default:
    ZUNO_LOG_WARNING << "queryCacheInitial unsupported characteristic: " << static_cast<std::uint32_t>(characteristic)
                     << '\n';
    target.characteristic = UrlPath::INVALID;
    return target;
  }
}

template <typename Answer>
HTTPStatus JSONDataCache::queryTarget(const RequestBase& request, const InitialCacheData& target, Answer& answer,
                                      std::uint16_t port)
{
  // The port must match exactly, unlike the root, where 0 means any port.
  if (target.service->getPort() != port)
  {
    return Poco::Net::HTTPResponse::HTTP_NOT_FOUND;
  }
  // Access is checked only after the port, so a service on another port gives 404, not 403.
  if (!readAllowed(target))
  {
    return Poco::Net::HTTPResponse::HTTP_FORBIDDEN;
  }
  switch (target.characteristic)
  {
  case UrlPath::SERVICE:
    return queryCacheService(request, *target.service, answer);
  case UrlPath::RESOURCE:
    return queryCacheResource(request, answer);
  case UrlPath::ELEMENT:
    return queryCacheElement(request, answer);
  default:
    return Poco::Net::HTTPResponse::HTTP_NOT_FOUND;
  }
}

template <typename Answer>
HTTPStatus JSONDataCache::queryCacheService(const RequestBase& request, const DBData::Service& service, Answer& answer)
{
  try
  {
    Poco::JSON::Object::Ptr root(new Poco::JSON::Object());
    const std::string& path = request.getUri().getPath();
    // For the path "/lights" the answer includes the service object; for "/lights/" it has only
    // the resources.
    const bool withService = path.empty() || path.back() != '/';
    if (!DBDataToJSONTransformator::transformToServiceQueryAnswer(service, root, withService, ""))
    {
      throw Poco::Exception("invalid format of resources-data.");
    }
    Poco::JSON::Array::Ptr data = root->getArray(ResponseObject::FIELD_DATA);
    Poco::JSON::Object::Ptr paging;
    if (!data.isNull() && data->size() != 0)
    {
      // Filters in place and may fill paging, which constructArrayResponse then adds.
      QueryFilterJSON::filterJSONArrayByQuery(*data, request, *data, paging);
    }
    constructArrayResponse(root, data, paging, answer);
    return Poco::Net::HTTPResponse::HTTP_OK;
  }
  catch (const Poco::Exception& exception)
  {
    ZUNO_LOG_ERROR << "Failed to transform Service query to Response: " << exception.what() << '\n';
    return Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR;
  }
}

template <typename Answer>
HTTPStatus JSONDataCache::queryCacheResource(const RequestBase& request, Answer& answer)
{
  const int level = getExpansionLevel(request);
  std::vector<std::int64_t> ids;
  bool searched = false;
  // searched tells whether the request carried any search, so an empty search result is not logged
  // as missing.
  const bool found = selectXObjectIdsByRequest(request, ids, searched);
  // Where selecting copies would change nothing in the store and log nothing, the stored
  // objects are read in place and only what the query reads of them is written into JSON;
  // otherwise (a dangling reference, data a copy cannot be made of) the copies are made, with
  // their pruning and their lines.
  XObjects objects;
  const bool inPlace = found && selectStoredInPlace(ids, level, objects);
  if (found && !inPlace)
  {
    objects = selectXObjectsByIds(ids, level);  // also drops what the in-place selection took
  }
  const std::size_t count = objects.size();
  // Logged when the selection failed, or when a resource without a search has no objects.
  if (!found || (!searched && count == 0))
  {
    ZUNO_LOG_INFO << "Selection of Elements for Resource "
                  << Logging::clientText(quotedPath(request.getUrlPath(), false)) << " returned "
                  << count << " results." << '\n';
  }
  try
  {
    Poco::JSON::Array::Ptr data(new Poco::JSON::Array());
    Poco::JSON::Object::Ptr paging;
    if (inPlace)
    {
      // The lookup returns a raw pointer taken from a shared one that is released at once. It
      // stays valid only while the store itself holds the object.
      StoredObjects source(objects, level, [this](const std::string& uuid) { return m_cache.get(uuid).get(); });
      if (source.size() != 0)
      {
        QueryFilterJSON::filterCollectionByQuery(source, request, *data, paging);
      }
    }
    else
    {
      // When the selection failed, objects is empty, and the answer is still 200 with empty data.
      if (!DBDataToJSONTransformator::transformXObjectsToJSONArray(objects, *data, level))
      {
        throw Poco::Exception("invalid format of elements-data.");
      }
      if (data->size() != 0)
      {
        QueryFilterJSON::filterJSONArrayByQuery(*data, request, *data, paging);
      }
    }
    // A resource answer has no root, so the body holds only status, data and any paging.
    constructArrayResponse(Poco::JSON::Object::Ptr(), data, paging, answer);
    return Poco::Net::HTTPResponse::HTTP_OK;
  }
  catch (const Poco::Exception& exception)
  {
    const std::string text = std::string("Failed to transform Resource query to Response: ") + exception.what();
    ZUNO_LOG_ERROR << text << '\n';
    std::cout << text << std::endl;
    return Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR;
  }
}

template <typename Answer>
HTTPStatus JSONDataCache::queryCacheElement(const RequestBase& request, Answer& answer)
{
  const UrlPath& url = request.getUrlPath();
  const int level = getExpansionLevel(request);
  XObject object;
  // Fails both for an unknown UUID and for one of another resource's element type, and both give
  // 404.
  if (!selectXObjectByUUID(url.getService(), url.getResource(), url.getElement(), object, level, false))
  {
    ZUNO_LOG_WARNING << "Selection of Element " << Logging::clientText(quotedPath(url, true)) << " failed." << '\n';
    return Poco::Net::HTTPResponse::HTTP_NOT_FOUND;
  }
  try
  {
    Poco::JSON::Object json;
    if (!DBDataToJSONTransformator::transformXObjectToJSONObject(object, json, level))
    {
      throw Poco::Exception("invalid format of element-data.");
    }
    Poco::JSON::Object::Ptr shaped(new Poco::JSON::Object());
    // The query shapes the single object into a new one.
    QueryFilterJSON::filterJSONObjectByQuery(json, request, *shaped);
    constructObjectResponse(shaped, answer);
    return Poco::Net::HTTPResponse::HTTP_OK;
  }
  catch (const Poco::Exception& exception)
  {
    ZUNO_LOG_ERROR << "Failed to transform Element query to Response: " << exception.what() << '\n';
    return Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR;
  }
}

// Explicit instantiations for both answer types, so other translation units can call these
// templates.
template HTTPStatus JSONDataCache::queryCacheService(const RequestBase&, const DBData::Service&, HttpResponse&);
template HTTPStatus JSONDataCache::queryCacheResource(const RequestBase&, HttpResponse&);
template HTTPStatus JSONDataCache::queryCacheElement(const RequestBase&, HttpResponse&);
template HTTPStatus JSONDataCache::queryCacheService(const RequestBase&, const DBData::Service&,
                                                     WebSocketResponseObject&);
template HTTPStatus JSONDataCache::queryCacheResource(const RequestBase&, WebSocketResponseObject&);
template HTTPStatus JSONDataCache::queryCacheElement(const RequestBase&, WebSocketResponseObject&);

void JSONDataCache::constructArrayResponse(const Poco::JSON::Object::Ptr& root, const Poco::JSON::Array::Ptr& data,
                                           const Poco::JSON::Object::Ptr& paging, HttpResponse& response)
{
  // Without a root a new body is built; with one, paging, status and data are added to it.
  Poco::JSON::Object::Ptr body = root.isNull() ? Poco::JSON::Object::Ptr(new Poco::JSON::Object()) : root;
  if (!paging.isNull())
  {
    body->set(ResponseObject::FIELD_PAGING, paging);
  }
  body->set(ResponseObject::FIELD_STATUS, ResponseObject::STATUS_OK);
  body->set(ResponseObject::FIELD_DATA, data);
  response.setDataFromObject(body);
}

void JSONDataCache::constructObjectResponse(const Poco::JSON::Object::Ptr& data, HttpResponse& response)
{
  Poco::JSON::Object::Ptr body(new Poco::JSON::Object());
  body->set(ResponseObject::FIELD_STATUS, ResponseObject::STATUS_OK);
  body->set(ResponseObject::FIELD_DATA, data);
  response.setDataFromObject(body);
}

void JSONDataCache::constructArrayResponse(const Poco::JSON::Object::Ptr&, const Poco::JSON::Array::Ptr& data,
                                           const Poco::JSON::Object::Ptr& paging, WebSocketResponseObject& response)
{
  // A web socket answer carries only data and paging. The root's status, timestamp and service
  // object are not sent.
  if (!paging.isNull())
  {
    response.setPaging(paging);
  }
  response.setData(data);
}

void JSONDataCache::constructObjectResponse(const Poco::JSON::Object::Ptr& data, WebSocketResponseObject& response)
{
  response.setData(data);
}

int JSONDataCache::getExpansionLevel(const RequestBase& request) const
{
  // Property expand criteria force level 1, whatever level the request asks for.
  return request.hasPropertyExpandCriteria() ? 1 : request.getExpansionLevel();
}

bool JSONDataCache::selectXObjectsByRequest(const RequestBase& request, XObjects& out)
{
  std::vector<std::int64_t> ids;
  bool searched = false;
  if (!selectXObjectIdsByRequest(request, ids, searched))
  {
    return false;
  }
  out = selectXObjectsByIds(ids, getExpansionLevel(request));
  // A search with no hits still succeeds; without a search, an empty resource fails.
  return searched || !out.empty();
}

bool JSONDataCache::selectXObjectIdsByRequest(const RequestBase& request, std::vector<std::int64_t>& ids,
                                              bool& searched) const
{
  const UrlPath& url = request.getUrlPath();
  // Only resource URLs have a collection to search.
  if (url.getCharacteristic() != UrlPath::RESOURCE)
  {
    ZUNO_LOG_ERROR << "selectXObjects by Request supports only selection on resource level" << '\n';
    return false;
  }
  const Poco::SharedPtr<Element> element = selectElement(url.getService(), url.getResource());
  if (element.isNull())
  {
    ZUNO_LOG_ERROR << "selectXObjects by Request: element info for resource " << url.getService() << "/"
                   << url.getResource() << "/ not found" << '\n';
    return false;
  }

  // Every free-text search must be found in some indexed value, by one of its values. One
  // search per searched attribute, the first search of a name deciding.
  QueryFilterJSON::FreeTextSearches freeTexts;
  RequestBase::extractCriteria(freeTexts, request.getSearchCriteria());
  QueryFilterJSON::AttributeSearches attributeSearches;
  RequestBase::extractCriteria(attributeSearches, request.getSearchCriteria());
  std::map<std::string, const Command::WildcardMatcher*> attributeMatchers;
  for (const auto& search : attributeSearches)
  {
    if (!search.isNull())
    {
      attributeMatchers.emplace(search->getAttributeName(), &search->matcher());
    }
  }
  searched = !freeTexts.empty() || !attributeMatchers.empty();
  if (!searched)
  {
    // Without a search, every object of the element type is a candidate, in ascending id order.
    ids = ascendingIds(*element);
    return true;
  }

  std::vector<std::set<std::int64_t>> freeTextHits(freeTexts.size());
  // Per object the names of the attributes it matched: an object passes only when it matched
  // every searched attribute, however many entries one attribute (an array) matched.
  std::map<std::int64_t, std::set<std::string>> attributeHits;
  for (const auto& entry : element->getIndexes())
  {
    if (entry.second.isNull())
    {
      poco_bugcheck();
    }
    // Free texts are looked up in every index; attribute searches are looked up only in the index
    // of their own name.
    for (std::size_t i = 0; i < freeTexts.size(); ++i)
    {
      if (freeTexts[i].isNull() || !freeTexts[i]->isValid())
      {
        continue;
      }
      for (const auto& hit : entry.second->find(freeTexts[i]->matcher()))
      {
        freeTextHits[i].insert(hit.getXObjId());
      }
    }
    const auto matcher = attributeMatchers.find(entry.first);
    if (matcher != attributeMatchers.end())
    {
      for (const auto& hit : entry.second->find(*matcher->second))
      {
        attributeHits[hit.getXObjId()].insert(entry.first);
      }
    }
  }

  std::set<std::int64_t> result;
  if (!attributeMatchers.empty())
  {
    for (const auto& hit : attributeHits)
    {
      // For searches on color and size, object 7 passes with {color, size} even if color, an
      // array, matched twice. A searched attribute without an index hits nothing, so no object
      // passes.
      if (hit.second.size() == attributeMatchers.size())
      {
        result.insert(hit.first);
      }
    }
  }
  else
  {
    // Here searched implies at least one free text, so front exists; its hits seed the result.
    result = freeTextHits.front();
  }
  for (const auto& hits : freeTextHits)
  {
    for (auto id = result.begin(); id != result.end();)
    {
      id = hits.count(*id) == 0 ? result.erase(id) : std::next(id);
    }
  }

  // ids comes out ascending, in the set's order.
  ids.assign(result.begin(), result.end());
  return true;
}

bool JSONDataCache::insertXObject(const std::string& service, const std::string& resource, XObject& object)
{
  auto element = selectElement(service, resource);
  if (element.isNull())
  {
    ZUNO_LOG_ERROR << "Tried to insert XObject for unknown element type" << '\n';
    return false;
  }
  XObject created(element);
  created.setDBID(m_cache.getNextId());
  if (object.getId().isEmpty())
  {
    created.generateId();
    // Up to ten UUIDs are tried: the first one drawn and nine redraws. If the tenth is also in
    // use, the insert throws.
    for (int draw = 1; m_cache.exists(static_cast<const Poco::UUID&>(created.getId())); ++draw)
    {
      if (draw == 10)
      {
        throw Poco::RuntimeException("UUID conflict - unable to insert new XObject instance");
      }
      created.generateId();
    }
  }
  else
  {
    // A preset UUID must be unused; a clash returns false without throwing.
    if (m_cache.exists(static_cast<const Poco::UUID&>(object.getId())))
    {
      ZUNO_LOG_ERROR << "Failed to insert XObject with pre-defined UUID " << object.getUUID()
                     << " as it is already in use!" << '\n';
      return false;
    }
    created.setId(object.getId());
  }

  const std::string& uuid = created.getUUID();
  const Element::Attributes attributes = element->getAttributes();
  // Value DB ids count from 1 within each object, in the order of the element type's attributes.
  std::int64_t valueId = 1;
  for (const auto& entry : attributes)
  {
    if (entry.second.isNull())
    {
      poco_bugcheck();
    }
    Poco::SharedPtr<AttributeValue> value(new AttributeValue(created.getDBID(), entry.second, valueId));
    Var initial;
    // id gets the UUID text, name an empty string and uri "/service/resource/uuid" without a
    // trailing slash. Every other attribute starts empty.
    if (entry.first == "id")
    {
      initial = uuid;
    }
    else if (entry.first == "name")
    {
      initial = std::string();
    }
    else if (entry.first == "uri")
    {
      initial = "/" + service + "/" + resource + "/" + uuid;
    }
    value->setValue(initial, false);
    created.getAttributeValues().push_back(value);
    // Each value is indexed before the object reaches the cache.
    element->updateIndex(*value, value->getValue());
    ++valueId;
  }

  // The caller's object becomes the new one; whatever it held moves into created and is dropped.
  created.swap(object);
  if (!m_cache.insertObject(object))
  {
    ZUNO_LOG_ERROR << "Unable to insert new XObject (" << object.getDBID() << ", " << object.getUUID()
                   << ") - UUID or DBID already known!" << '\n';
    return false;
  }
  element->addXObject(object);
  return true;
}

bool JSONDataCache::insertXObject(const std::string& service, const std::string& resource, std::string& uuid,
                                  std::int64_t& id)
{
  XObject object;
  Poco::UUID preset;
  // An unparsable or null UUID text counts as none, so an empty uuid gets a generated UUID.
  if (preset.tryParse(uuid) && preset != Poco::UUID::null())
  {
    object.setId(DBData::UUID(uuid));
  }
  if (!insertXObject(service, resource, object))
  {
    return false;
  }
  // Both outputs are written only on success.
  uuid = object.getUUID();
  id = object.getDBID();
  return true;
}

bool JSONDataCache::insertXObject(const std::string& service, const std::string& resource, std::string& uuid)
{
  std::int64_t id = -1;
  return insertXObject(service, resource, uuid, id);
}

bool JSONDataCache::deleteXObject(const std::string& uuid)
{
  Poco::SharedPtr<XObject> stored = m_cache.get(uuid);
  if (stored.isNull())
  {
    ZUNO_LOG_WARNING << "Failed to delete XObject " << uuid << ". XObject not found" << '\n';
    return false;
  }
  Poco::SharedPtr<Element> element = stored->getElement();
  if (element.isNull())
  {
    poco_bugcheck();
  }
  const std::int64_t id = stored->getDBID();
  ZUNO_LOG_DEBUG << "Deleting XObject - " << uuid << " (" << id << ")" << '\n';
  // A failed index removal is logged but does not stop the delete, which still returns true.
  for (const auto& value : stored->getAttributeValues())
  {
    if (!value.isNull() && !element->removeFromIndex(*value))
    {
      ZUNO_LOG_WARNING << "Failed to remove attribute value from index (" << value->getName() << " - " << id << " / "
                       << uuid << ")" << '\n';
    }
  }
  // After the indexes, the object leaves the cache by UUID and the element type's list by DB id.
  m_cache.removeObject(uuid);
  element->removeXObject(id);
  return true;
}

bool JSONDataCache::deleteAllServicesWithName(const std::string& service)
{
  const auto found = m_services.find(service);
  if (found == m_services.end() || found->second.isNull())
  {
    ZUNO_LOG_WARNING << "Service " << service << " was deleted from DB but could not be found in service cache."
                     << '\n';
    // A service that is already gone from the cache counts as deleted.
    return true;
  }
  for (const auto& entry : found->second->getResources())
  {
    if (entry.second.isNull() || entry.second->getElement().isNull())
    {
      continue;
    }
    // Objects leave the cache by DB id; the schema entries go with the service entry erased below.
    for (const auto& object : entry.second->getElement()->getXObjectIds())
    {
      m_cache.removeObject(object.first);
    }
  }
  m_services.erase(found);
  return true;
}

bool JSONDataCache::updateServiceUUID(const std::string& service, const std::string& uuid)
{
  const auto found = m_services.find(service);
  if (found == m_services.end())
  {
    return false;
  }
  try
  {
    // Any Poco::Exception from building or setting the id is logged and gives false.
    const DBData::UUID id(uuid);
    found->second->setId(id);
    return true;
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_ERROR << "Failed to updateServiceUUID " << uuid << ": " << e.displayText() << '\n';
    return false;
  }
}

bool JSONDataCache::updateCacheAttributeValueById(AttributeValue& value, bool removalAllowed)
{
  if (value.isArray())
  {
    return updateCacheArrayAttributeValueById(value, removalAllowed);
  }
  // A value without a DB id cannot be located in the store.
  if (value.getDBID() == -1)
  {
    ZUNO_LOG_ERROR << "updateCacheAttributeValueById missing ID" << '\n';
    return false;
  }
  const bool hasValue = !value.getValue().isEmpty();
  // Checked before the owner lookup, so an invalid value changes nothing.
  if (hasValue && !value.convertAndCheckValue(value.getValue()))
  {
    ZUNO_LOG_WARNING << "attribute value " << value.getDBID() << " has invalid value." << '\n';
    return false;
  }
  Poco::SharedPtr<XObject> stored = ownerOf(m_cache, value);
  Poco::SharedPtr<Element> element = stored->getElement();
  bool success = false;
  if (hasValue)
  {
    // A reference is stored as the element part of the URL it resolves to, the same UUID text the
    // stored lookups expect.
    const Var written =
      value.getType() == DBData::ObjectRef ? Var(extractReferenceUuid(value.getValue())) : value.getValue();
    // The index is updated only when the store write succeeded.
    success = m_cache.updateValue(value.getParent(), value.getDBID(), written) && element->updateIndex(value, written);
  }
  else if (removalAllowed)
  {
    // An empty value means removal, done only when the caller allows it.
    success = m_cache.removeValue(value.getParent(), value.getDBID()) && element->removeFromIndex(value);
  }
  else
  {
    ZUNO_LOG_ERROR << "Removal of attribute value (" << value.getName() << ","
                   << static_cast<std::uint32_t>(value.getType()) << ") - XObj: " << stored->getUUID()
                   << ") is not allowed" << '\n';
  }
  if (success)
  {
    ZUNO_LOG_DEBUG << "Attribute update successful (" << describe(value, *stored) << '\n';
    return true;
  }
  ZUNO_LOG_WARNING << "Attribute update failed (" << describe(value, *stored) << '\n';
  return false;
}

bool JSONDataCache::updateCacheArrayAttributeValueById(const AttributeValue& value, bool removalAllowed)
{
  if (!value.isArray())
  {
    poco_bugcheck_msg("JSONDataCache::updateCacheArrayAttributeValueById: tried to update non-array attribute");
  }
  if (value.getDBID() == -1)
  {
    ZUNO_LOG_ERROR << "updateCacheArrayAttributeValueById missing ID" << '\n';
    return false;
  }
  Poco::SharedPtr<XObject> stored = ownerOf(m_cache, value);
  Poco::SharedPtr<Element> element = stored->getElement();

  DBData::ValueVectorPtr elements;
  try
  {
    // An empty value counts as an empty array; a held type other than ValueVectorPtr raises, and
    // the call returns false.
    elements = value.getValue().isEmpty() ? DBData::ValueVectorPtr(new DBData::ValueVector())
                                          : value.getValue().extract<DBData::ValueVectorPtr>();
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_ERROR << "Failed to retrieve array: " << e.displayText() << '\n';
    return false;
  }
  const bool isReference = value.getType() == DBData::ObjectRef;
  DBData::ValueVectorPtr references(new DBData::ValueVector());
  if (isReference)
  {
    references->reserve(elements->size());
  }
  DBData::ValueVector converted;
  converted.reserve(elements->size());
  for (auto& item : *elements)
  {
    // Empty items are dropped with a warning. For [a, empty, b] two items are stored; for [empty]
    // alone the array is empty and goes the removal path.
    if (item.isEmpty())
    {
      AttributeValue::printLogWarn("Array must not contain null values!");
      continue;
    }
    if (!value.convertAndCheckValue(item))
    {
      ZUNO_LOG_WARNING << "attribute value " << value.getDBID() << " has invalid value." << '\n';
      // One invalid item returns false before the swap and the store write, so the store does not
      // change.
      return false;
    }
    if (isReference)
    {
      references->push_back(Var(extractReferenceUuid(item)));
    }
    converted.push_back(item);
  }
  // In place: every copy of the caller's value sees the converted elements.
  elements->swap(converted);

  bool success = false;
  if (elements->empty())
  {
    if (removalAllowed)
    {
      success = m_cache.removeValue(value.getParent(), value.getDBID()) && element->removeFromIndex(value);
    }
    else
    {
      ZUNO_LOG_ERROR << "Removal of attribute value (" << value.getName() << ","
                     << static_cast<std::uint32_t>(value.getType()) << ") - XObj: " << stored->getUUID()
                     << ") is not allowed" << '\n';
    }
  }
  else
  {
    // Reference arrays are stored as UUID texts, other arrays as the converted elements.
    const Var written = isReference ? Var(references) : Var(elements);
    success = m_cache.updateValue(value.getParent(), value.getDBID(), written) && element->updateIndex(value, written);
  }
  // The log line counts the items left after conversion.
  const std::string items = value.getName() + "," + std::to_string(static_cast<std::uint32_t>(value.getType())) +
                            " (" + std::to_string(elements->size()) + ") - XObj: " + stored->getUUID() + ")";
  if (success)
  {
    ZUNO_LOG_DEBUG << "Array attribute update successful (" << items << '\n';
    return true;
  }
  ZUNO_LOG_WARNING << "Array attribute update failed (" << items << '\n';
  return false;
}

}  // namespace JSONDataCache
}  // namespace Zuno
