#include "JSONDataCache/JSONDataCache.h"

#include <algorithm>

#include <Poco/Bugcheck.h>
#include <Poco/Exception.h>
#include <Poco/UUID.h>

#include "Command/UrlPath.h"
#include "JSONDataCache/DBData/Attribute.h"
#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/Element.h"
#include "JSONDataCache/DBData/IAttributeIndex.h"
#include "JSONDataCache/DBData/Resource.h"
#include "JSONDataCache/DBData/Service.h"
#include "JSONDataCache/DBData/XObject.h"
#include "Logging/Log.h"

namespace Zuno {
namespace JSONDataCache {

using DBData::AttributeValue;
using DBData::Element;
using DBData::XObject;
using Poco::Dynamic::Var;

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

}  // namespace

JSONDataCache::JSONDataCache(Services& services) : m_services(services)
{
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
  out = *found->second;
  return true;
}

bool JSONDataCache::selectServices(std::vector<Poco::SharedPtr<DBData::Service>>& out) const
{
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
  auto selected = selectXObject(uuid, level);
  if (selected.isNull())
  {
    return false;
  }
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
  out.clear();
  const auto& ids = element.getXObjectIds();
  out.reserve(ids.size());
  for (const auto& entry : ids)
  {
    Poco::SharedPtr<XObject> object(new XObject());
    if (selectXObjectByID(entry.first, *object, level, false))
    {
      out.push_back(object);
    }
    else
    {
      ZUNO_LOG_WARNING << "Could not find XObject with DB ID " << entry.first << '\n';
    }
  }
  return !out.empty();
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
    if (level < 0 && !DBData::Attribute::isDefaultAttribute(value->getName()))
    {
      value->clear();
      continue;
    }
    if (value->getValue().isEmpty() || value->getType() != DBData::ObjectRef)
    {
      continue;
    }
    if (value->isArray())
    {
      std::vector<std::string> uuids;
      if (!value->extractArray(uuids) || uuids.empty())
      {
        value->clear();
        continue;
      }
      DBData::ValueVectorPtr referenced(new DBData::ValueVector());
      referenced->reserve(uuids.size());
      for (const auto& uuid : uuids)
      {
        const auto target = selectXObject(uuid, level - 1);
        if (!target.isNull())
        {
          referenced->push_back(Var(target));
        }
      }
      const bool pruned = referenced->size() < uuids.size();
      value->setValue(Var(referenced), false);
      if (pruned)
      {
        updateCacheArrayAttributeValueById(*value, true);
      }
      continue;
    }
    const auto target = selectXObject(value->getValue().extract<std::string>(), level - 1);
    if (!target.isNull())
    {
      value->setValue(Var(target), false);
      continue;
    }
    ZUNO_LOG_ERROR << "Failed to retrieve references for " << object.getUUID() << " attribute " << value->getName()
                   << '\n';
    value->clear();
    updateCacheAttributeValueById(*value, true);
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
  bool first = true;
  for (const auto& criterion : criteria)
  {
    const auto index = element->getIndexes().find(criterion.first);
    if (index == element->getIndexes().end() || index->second.isNull())
    {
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
    ids.erase(std::remove_if(ids.begin(), ids.end(),
                             [&](std::int64_t id) {
                               return std::none_of(entries.begin(), entries.end(),
                                                   [id](const DBData::Index::IndexEntry& e) { return e.getXObjId() == id; });
                             }),
              ids.end());
  }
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
  std::int64_t valueId = 1;
  for (const auto& entry : attributes)
  {
    if (entry.second.isNull())
    {
      poco_bugcheck();
    }
    Poco::SharedPtr<AttributeValue> value(new AttributeValue(created.getDBID(), entry.second, valueId));
    Var initial;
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
    element->updateIndex(*value, value->getValue());
    ++valueId;
  }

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
  if (preset.tryParse(uuid) && preset != Poco::UUID::null())
  {
    object.setId(DBData::UUID(uuid));
  }
  if (!insertXObject(service, resource, object))
  {
    return false;
  }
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
  for (const auto& value : stored->getAttributeValues())
  {
    if (!value.isNull() && !element->removeFromIndex(*value))
    {
      ZUNO_LOG_WARNING << "Failed to remove attribute value from index (" << value->getName() << " - " << id << " / "
                       << uuid << ")" << '\n';
    }
  }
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
    return true;
  }
  for (const auto& entry : found->second->getResources())
  {
    if (entry.second.isNull() || entry.second->getElement().isNull())
    {
      continue;
    }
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
  if (value.getDBID() == -1)
  {
    ZUNO_LOG_ERROR << "updateCacheAttributeValueById missing ID" << '\n';
    return false;
  }
  const bool hasValue = !value.getValue().isEmpty();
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
    const Var written =
      value.getType() == DBData::ObjectRef ? Var(extractReferenceUuid(value.getValue())) : value.getValue();
    success = m_cache.updateValue(value.getParent(), value.getDBID(), written) && element->updateIndex(value, written);
  }
  else if (removalAllowed)
  {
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
  for (auto& element : *elements)
  {
    if (element.isEmpty())
    {
      AttributeValue::printLogWarn("Array must not contain null values!");
      continue;
    }
    if (!value.convertAndCheckValue(element))
    {
      ZUNO_LOG_WARNING << "attribute value " << value.getDBID() << " has invalid value." << '\n';
      return false;
    }
    if (isReference)
    {
      references->push_back(Var(extractReferenceUuid(element)));
    }
    converted.push_back(element);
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
    const Var written = isReference ? Var(references) : Var(elements);
    success = m_cache.updateValue(value.getParent(), value.getDBID(), written) && element->updateIndex(value, written);
  }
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
