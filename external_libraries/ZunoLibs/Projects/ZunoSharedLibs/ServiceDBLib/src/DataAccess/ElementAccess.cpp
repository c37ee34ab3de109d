/*
 * Presents one stored XObject as a typed element, filling a cache of converted attributes only
 * when they are asked for. Every constructor first puts "id" and "uri" into the cache through
 * cacheIdentity and takes service and resource names either as given or from the URI. getAttribute
 * converts one stored value on demand. getAttributes and toJSON convert every remaining value.
 * Before rendering, toJSON replaces object references of at most three members with the object
 * fetched from the database. All changes stay in m_attributes, never in the stored object.
 */
#include "DataAccess/ElementAccess.h"

#include <Poco/Bugcheck.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>

#include "Data/AttributeValueArray.h"
#include "Data/AttributeValueObject.h"
#include "Data/AttributeValueStringable.h"
#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/XObject.h"
#include "JSONDataCache/DBData/ZunoDataConverter.h"
#include "JSONDataCache/JSONDataCache.h"
#include "Logging/Log.h"

namespace Zuno {
namespace Service {
namespace DataAccess {

using Data::AttributeValueStringable;
using Data::XObjectBase;

namespace {

// Returns -1 for a null object, so the base and the container can still be built before
// cacheIdentity raises.
long idOf(const Poco::SharedPtr<DBData::XObject>& object)
{
  return object.isNull() ? -1 : object->getDBID();
}

// A reference that carries no more than "id", "uri" and "name".
constexpr std::size_t SHORT_REFERENCE_SIZE = 3;

// The level at which a short reference is fetched to be completed.
constexpr int COMPLETION_LEVEL = 2;

}  // namespace

ElementAccess::ElementAccess(const Poco::SharedPtr<DBData::XObject>& object, const std::string& service,
                             const std::string& resource, JSONDataCache::JSONDataCache* cache)
  : ElementBase(idOf(object)), m_object(object), m_cache(cache), m_attributes(idOf(object))
{
  // Runs before initialize, so a null object or cache raises before any names are set. For a null
  // object the URI would end in "/".
  cacheIdentity(Poco::URI("/" + service + "/" + resource + "/" + (object.isNull() ? "" : object->getUUID())), false);
  initialize(service, resource);
}

ElementAccess::ElementAccess(const Poco::SharedPtr<DBData::XObject>& object, const Poco::URI& uri,
                             JSONDataCache::JSONDataCache* cache)
  : ElementBase(idOf(object)), m_object(object), m_cache(cache), m_attributes(idOf(object))
{
  // The names are parsed from the given URI inside cacheIdentity.
  cacheIdentity(uri, true);
}

ElementAccess::ElementAccess(const Poco::SharedPtr<DBData::XObject>& object, JSONDataCache::JSONDataCache* cache)
  : ElementBase(idOf(object)), m_object(object), m_cache(cache), m_attributes(idOf(object))
{
  // Stays empty for a null object, and cacheIdentity then raises.
  Poco::URI uri;
  if (!object.isNull())
  {
    const auto stored = object->getValue(XObjectBase::KEY_URI);
    if (stored.isNull())
    {
      throw Poco::NullPointerException("Missing 'uri' attribute in XObject pointer");
    }
    // The stored "uri" is read as text, and any other type fails in extract.
    uri = Poco::URI(stored->getValue().extract<std::string>());
  }
  cacheIdentity(uri, true);
}

ElementAccess::~ElementAccess() = default;

void ElementAccess::cacheIdentity(const Poco::URI& uri, bool namesFromUri)
{
  if (m_object.isNull())
  {
    throw Poco::NullPointerException("Invalid XObject pointer");
  }
  if (m_cache == nullptr)
  {
    throw Poco::NullPointerException("Invalid JSONDataCache pointer");
  }
  if (namesFromUri)
  {
    initialize(uri, nullptr);
  }
  // Putting "id" and "uri" into the cache here lets getId and getUri read them without any lazy
  // conversion.
  m_attributes.setValue(XObjectBase::KEY_ID, AttributeValueStringable<Poco::UUID>(m_object->getId()));
  m_attributes.setValue(XObjectBase::KEY_URI, AttributeValueStringable<Poco::URI>(uri));
}

void ElementAccess::insertConverted(const DBData::AttributeValue& value) const
{
  // Converted under this element's database id. A null result or a container that refuses the
  // attribute stops the program.
  Poco::SharedPtr<Data::AttributeBase> attribute(DBData::ZunoDataConverter::createAttribute(id(), value));
  if (attribute.isNull() || !m_attributes.setAttribute(std::move(attribute)))
  {
    poco_bugcheck_msg(("Stored value " + value.getName() + " does not convert").c_str());
  }
}

void ElementAccess::initialiseAttribute(const std::string& name) const
{
  // A name already converted is not converted again.
  if (m_attributes.contains(name))
  {
    return;
  }
  const auto stored = m_object->getValue(name);
  // A missing or empty stored value adds nothing, so getAttribute then returns null.
  if (!stored.isNull() && !stored->getValue().isEmpty())
  {
    insertConverted(*stored);
  }
}

void ElementAccess::initialiseAttributes() const
{
  const auto& values = m_object->getAttributeValues();
  // Skips the scan when the container already holds as many entries as the object has values.
  if (values.size() == m_attributes.size())
  {
    return;
  }
  for (const auto& value : values)
  {
    if (value.isNull())
    {
      poco_bugcheck();
    }
    // Names already present, "id" and "uri" among them, are not converted twice.
    if (!value->getValue().isEmpty() && !m_attributes.contains(value->getName()))
    {
      insertConverted(*value);
    }
  }
}

XObjectBase::Attributes ElementAccess::getAttributes() const
{
  initialiseAttributes();
  return m_attributes.getAttributes();
}

Poco::SharedPtr<Data::AttributeBase> ElementAccess::getAttribute(const std::string& name) const
{
  initialiseAttribute(name);
  return m_attributes.getAttribute(name);
}

bool ElementAccess::hasValue(const std::string& name) const
{
  // The contains check avoids a lookup for names already converted. Otherwise the name is
  // converted on demand.
  return m_attributes.contains(name) || !getAttribute(name).isNull();
}

std::size_t ElementAccess::size() const
{
  // Counts only the entries converted so far, so the result can grow after later lookups.
  return m_attributes.size();
}

const Data::AttributeValueBase* ElementAccess::getValue(const std::string& name) const
{
  const auto attribute = getAttribute(name);
  return attribute.isNull() ? nullptr : attribute->getValueBase();
}

std::string ElementAccess::getName() const
{
  // Gives an empty text when "name" is absent or not stringable.
  const auto* value = dynamic_cast<const Data::AttributeValueStringableBase*>(getValue(XObjectBase::KEY_NAME));
  return value == nullptr ? std::string() : value->toString();
}

Poco::UUID ElementAccess::getId() const
{
  return m_attributes.getValue<AttributeValueStringable<Poco::UUID>>(XObjectBase::KEY_ID).value();
}

Poco::URI ElementAccess::getUri() const
{
  return m_attributes.getValue<AttributeValueStringable<Poco::URI>>(XObjectBase::KEY_URI).value();
}

Poco::SharedPtr<Poco::JSON::Object> ElementAccess::toJSON(int depth) const
{
  initialiseAttributes();
  for (const auto& entry : m_attributes)
  {
    if (!entry.second.isNull() && entry.second->getValueBase() != nullptr)
    {
      // References are completed in place in the cache before the container renders at the given
      // depth.
      checkAndResolveObjRef(*entry.second->getValueBase());
    }
  }
  return m_attributes.toJSON(depth);
}

Poco::SharedPtr<Poco::JSON::Object> ElementAccess::toJSON(const std::vector<std::string>& names) const
{
  initialiseAttributes();
  // Only the listed names are completed, and a name without an attribute is skipped.
  for (const auto& name : names)
  {
    const auto attribute = m_attributes.getAttribute(name);
    if (!attribute.isNull() && attribute->getValueBase() != nullptr)
    {
      checkAndResolveObjRef(*attribute->getValueBase());
    }
  }
  return m_attributes.toJSON(names);
}

void ElementAccess::checkAndResolveObjRef(Data::AttributeValueBase& value) const
{
  // Arrays are walked recursively so references nested in lists are completed too.
  if (value.isArray())
  {
    auto* array = dynamic_cast<Data::AttributeValueArrayBase*>(&value);
    if (array == nullptr)
    {
      poco_bugcheck();
    }
    for (Data::AttributeValueBase* item : array->getValueArray())
    {
      checkAndResolveObjRef(*item);
    }
    return;
  }
  if (!value.isXObjReference())
  {
    return;
  }
  auto* reference = dynamic_cast<Data::ObjectValue*>(&value);
  if (reference == nullptr)
  {
    poco_bugcheck();
  }
  // A reference with more than three members is taken as already complete. For example, one
  // holding id, uri and name (size 3) is fetched, but one holding four members is left alone.
  if (reference->size() > SHORT_REFERENCE_SIZE)
  {
    return;
  }
  DBData::XObject stored;
  // The referenced object is selected by its id at level 2.
  if (!m_cache->selectXObjectByID(reference->getObject().id(), stored, COMPLETION_LEVEL, false))
  {
    ZUNO_LOG_ERROR << "Failed to resolve XObject references. JSONDataCache::selectXObjectByID was unsuccessful."
                   << '\n';
    // On failure the short reference stays as it was and rendering goes on.
    return;
  }
  // Replaces only the cached value, not the stored object.
  reference->setValue(Data::ObjectValue(DBData::ZunoDataConverter::createXObjectGeneric(stored)));
}

}  // namespace DataAccess
}  // namespace Service
}  // namespace Zuno
