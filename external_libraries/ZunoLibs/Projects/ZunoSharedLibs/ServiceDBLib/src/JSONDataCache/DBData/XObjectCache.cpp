/*
 * Stores the database's objects in two maps, one by id and one by UUID, which share one stored
 * copy of each object, so an update made through either lookup shows in both. insertObject fills
 * both maps, and every removal empties both together. A string UUID must pass a strict length
 * check before any lookup. getNextId only proposes an id; that id becomes taken once an object
 * with it is inserted.
 */
#include "JSONDataCache/DBData/XObjectCache.h"

#include <limits>

#include <Poco/Exception.h>

#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/XObject.h"

namespace Zuno {
namespace DBData {

namespace {

constexpr std::int64_t ID_LIMIT = std::numeric_limits<std::int64_t>::max();

// Poco's tryParse reads a UUID's 36 (or 32) characters and ignores what follows them: a UUID
// with anything after it names no stored object.
bool parse(const std::string& text, Poco::UUID& uuid)
{
  // Example: a 37-character text made of a UUID and one more character fails here, although
  // tryParse alone would accept it.
  const bool hyphenated = text.size() == 36 && text[8] == '-' && text[13] == '-' && text[18] == '-' && text[23] == '-';
  return (hyphenated || text.size() == 32) && uuid.tryParse(text);
}

}  // namespace

const std::string XObjectCache::STATUS_OK_TEXT = "{ \"status\" : \"ok\" }";

XObjectCache::XObjectCache() = default;

XObjectCache::~XObjectCache()
{
  clear();
}

std::int64_t XObjectCache::getNextId()
{
  if (m_byId.size() == static_cast<std::size_t>(ID_LIMIT))
  {
    throw Poco::PoolOverflowException("Maximum limit of XObjectIDs reached");
  }
  std::int64_t id = m_nextId;
  // Walks forward over taken ids and keeps the cursor. With 1, 2 and 3 stored and m_nextId at 1,
  // it returns 4 and leaves m_nextId at 4; until 4 is inserted, every call returns 4 again.
  while (m_byId.count(id) != 0)
  {
    // After INT64_MAX - 1 the search wraps to 1, so id never reaches ID_LIMIT and the addition
    // never overflows.
    id = id + 1 == ID_LIMIT ? 1 : id + 1;
    m_nextId = id;
  }
  return id;
}

bool XObjectCache::insertObject(const XObject& object)
{
  const std::int64_t id = object.getDBID();
  const Poco::UUID& uuid = object.getId();
  if (id == -1 || m_byId.count(id) != 0 || uuid == Poco::UUID::null() || m_byUuid.count(uuid) != 0)
  {
    return false;
  }
  // Deep copy: later changes to the caller's object never reach the store.
  Poco::SharedPtr<XObject> stored(new XObject());
  stored->copyFrom(object, true);
  m_byId.emplace(id, stored);
  m_byUuid.emplace(uuid, stored);
  return true;
}

bool XObjectCache::get(std::int64_t id, XObject& out, bool withValues) const
{
  const auto found = m_byId.find(id);
  if (found == m_byId.end())
  {
    return false;
  }
  out.copyFrom(*found->second, withValues);
  return true;
}

bool XObjectCache::get(const std::string& uuid, XObject& out, bool withValues) const
{
  Poco::UUID parsed;
  if (!parse(uuid, parsed))
  {
    return false;
  }
  const auto found = m_byUuid.find(parsed);
  if (found == m_byUuid.end())
  {
    return false;
  }
  out.copyFrom(*found->second, withValues);
  return true;
}

Poco::SharedPtr<XObject> XObjectCache::get(std::int64_t id) const
{
  const auto found = m_byId.find(id);
  return found == m_byId.end() ? Poco::SharedPtr<XObject>() : found->second;
}

Poco::SharedPtr<XObject> XObjectCache::get(const Poco::UUID& uuid) const
{
  const auto found = m_byUuid.find(uuid);
  return found == m_byUuid.end() ? Poco::SharedPtr<XObject>() : found->second;
}

Poco::SharedPtr<XObject> XObjectCache::get(const std::string& uuid) const
{
  Poco::UUID parsed;
  return parse(uuid, parsed) ? get(parsed) : Poco::SharedPtr<XObject>();
}

bool XObjectCache::exists(std::int64_t id) const
{
  return m_byId.count(id) != 0;
}

bool XObjectCache::exists(const Poco::UUID& uuid) const
{
  return m_byUuid.count(uuid) != 0;
}

bool XObjectCache::exists(const std::string& uuid) const
{
  Poco::UUID parsed;
  return parse(uuid, parsed) && exists(parsed);
}

bool XObjectCache::updateValue(const std::int64_t& objectId, const std::int64_t& valueId, const Poco::Dynamic::Var& value)
{
  const auto object = get(objectId);
  if (object.isNull())
  {
    return false;
  }
  for (Poco::SharedPtr<AttributeValue> stored : object->getAttributeValues())
  {
    if (!stored.isNull() && stored->getDBID() == valueId)
    {
      // Only the first value with this id is set.
      stored->setValue(value, false);
      return true;
    }
  }
  return false;
}

bool XObjectCache::removeValue(const std::int64_t& objectId, const std::int64_t& valueId)
{
  // Removing a value empties it: the object keeps its value entry, which now holds an empty Var.
  static const Poco::Dynamic::Var null;
  return updateValue(objectId, valueId, null);
}

void XObjectCache::removeObject(std::int64_t id)
{
  const auto found = m_byId.find(id);
  if (found == m_byId.end())
  {
    return;
  }
  // The UUID is read through the stored object before the by-id entry is erased, because found is
  // invalid afterwards. The cast picks the Poco::UUID conversion that the map key needs.
  m_byUuid.erase(static_cast<const Poco::UUID&>(found->second->getId()));
  m_byId.erase(found);
}

void XObjectCache::removeObject(const Poco::UUID& uuid)
{
  const auto found = m_byUuid.find(uuid);
  if (found == m_byUuid.end())
  {
    return;
  }
  m_byId.erase(found->second->getDBID());
  m_byUuid.erase(found);
}

void XObjectCache::removeObject(const std::string& uuid)
{
  Poco::UUID parsed;
  if (parse(uuid, parsed))
  {
    removeObject(parsed);
  }
}

void XObjectCache::clear()
{
  m_byId.clear();
  m_byUuid.clear();
}

}  // namespace DBData
}  // namespace Zuno
