/*
 * Keeps an element's attribute definitions with one value index per attribute, and a two-way
 * registry between object ids and UUIDs. addXObject writes both maps together and removeXObject
 * erases from both, so each registered id maps to exactly one UUID and back. Index updates and
 * removals are routed by the value's attribute name to that attribute's index.
 */
#include "JSONDataCache/DBData/Element.h"

#include <Poco/Bugcheck.h>

#include "JSONDataCache/DBData/Attribute.h"
#include "JSONDataCache/DBData/AttributeIndex.h"
#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/UUID.h"
#include "JSONDataCache/DBData/XObject.h"
#include "Logging/Log.h"

namespace Zuno {
namespace DBData {

Element::Element(Resource& resource) : m_resource(resource) {}

Element::~Element() = default;

void Element::setAttributes(const Attributes& attributes)
{
  // The copy is moved into the other overload, which does all the work.
  setAttributes(Attributes(attributes));
}

void Element::setAttributes(Attributes&& attributes)
{
  m_attributes = std::move(attributes);
  m_indexes.clear();
  for (const auto& entry : m_attributes)
  {
    if (entry.second.isNull())
    {
      // A bugcheck here leaves m_attributes already replaced and m_indexes holding only the
      // entries before the null definition.
      poco_bugcheck();
    }
    Poco::SharedPtr<IAttributeIndex> index;
    if (entry.second->isArray())
    {
      index = new AttributeIndex<Index::ArrayValue>(*entry.second);
    }
    else
    {
      index = new AttributeIndex<Index::SimpleValue>(*entry.second);
    }
    if (!m_indexes.emplace(entry.first, index).second)
    {
      poco_bugcheck_msg("duplicate attribute name");
    }
  }
}

bool Element::hasXObject(const std::int64_t& id) const
{
  return m_idToUuid.count(id) != 0;
}

std::int64_t Element::getXObjectId(const Poco::UUID& uuid) const
{
  const auto found = m_uuidToId.find(uuid);
  // -1 is the id addXObject refuses, so it never names a registered object.
  return found == m_uuidToId.end() ? -1 : found->second;
}

std::int64_t Element::getXObjectId(const UUID& uuid) const
{
  return getXObjectId(static_cast<const Poco::UUID&>(uuid));
}

std::int64_t Element::getXObjectId(const std::string& uuid) const
{
  return getXObjectId(UUID(uuid));
}

std::vector<std::int64_t> Element::getAllXObjectIds() const
{
  std::vector<std::int64_t> ids;
  ids.reserve(m_uuidToId.size());
  for (const auto& entry : m_uuidToId)
  {
    // Iterating the UUID-keyed map is what gives the UUID order; m_idToUuid would give ascending
    // ids.
    ids.push_back(entry.second);
  }
  return ids;
}

bool Element::addXObject(const XObject& object)
{
  const std::int64_t id = object.getDBID();
  if (id == -1)
  {
    ZUNO_LOG_WARNING << "Unable to add XObject with invalid dbid to element " << m_name << '\n';
    return false;
  }
  const Poco::UUID& uuid = object.getId();
  // Both maps are checked before either is written, so a refused object leaves the registry
  // unchanged.
  if (m_idToUuid.count(id) != 0 || m_uuidToId.count(uuid) != 0)
  {
    ZUNO_LOG_WARNING << "XObject with dbid " << id << " and uuid " << object.getUUID()
                     << " is already registered for element " << m_name << '\n';
    return false;
  }
  const bool byUuid = m_uuidToId.emplace(uuid, id).second;
  const bool byId = m_idToUuid.emplace(id, uuid).second;
  return byUuid && byId;
}

void Element::removeXObject(const std::int64_t& id)
{
  const auto found = m_idToUuid.find(id);
  if (found == m_idToUuid.end())
  {
    return;
  }
  // The UUID is erased through the found entry before that entry itself is erased, since the
  // second erase invalidates the iterator.
  m_uuidToId.erase(found->second);
  m_idToUuid.erase(found);
}

bool Element::updateIndex(const AttributeValue& value, const Poco::Dynamic::Var& newValue)
{
  const auto found = m_indexes.find(value.getName());
  if (found == m_indexes.end())
  {
    return false;
  }
  // The index gets the value as it was before the change, together with newValue; the
  // AttributeValue itself is not written here.
  return found->second->update(value, newValue);
}

bool Element::removeFromIndex(const AttributeValue& value)
{
  const auto found = m_indexes.find(value.getName());
  if (found == m_indexes.end())
  {
    return false;
  }
  // The lookup by name is the same as in updateIndex, so a value of an attribute without an index
  // gives false before any index is asked.
  return found->second->remove(value);
}

}  // namespace DBData
}  // namespace Zuno
