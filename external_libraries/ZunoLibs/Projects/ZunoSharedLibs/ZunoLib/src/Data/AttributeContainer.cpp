/*
 * Keeps one object's named attributes tied to the container's owner id and reads, writes and
 * renders them. Construction drops empty entries and swaps attributes of another owner for copies;
 * setAttribute copies an incoming attribute or adopts it, and deepCopy copies every entry. Typed
 * reads go through getValue(name) and then a dynamic_cast in the header's template. The JSON forms
 * walk the map in name order and render each value one level shallower than asked, so a nested
 * object shrinks to its reference.
 */
#include "Data/AttributeContainer.h"

#include <algorithm>

#include <Poco/JSON/Object.h>

#include "Data/AttributeValueStringable.h"
#include "Data/XObjectBase.h"
#include "Logging/Log.h"

namespace Zuno {
namespace Data {

void validateInitialValues(AttributeContainer::Attributes& attributes, long owner)
{
  // The iterator is advanced by hand because erase returns the next one; the continue skips the
  // increment, so no erased iterator is used.
  for (auto entry = attributes.begin(); entry != attributes.end();)
  {
    if (entry->second.isNull())
    {
      entry = attributes.erase(entry);
      continue;
    }
    // An attribute of this owner stays even without a value; only a foreign one is copied, and
    // copy throws InvalidAccessException when it holds no value.
    if (entry->second->getOwnerId() != owner)
    {
      ZUNO_LOG_WARNING << "AttributeContainer is initialized with Attribute '" << entry->first
                       << "' of an unrelated XObject. Attribute is copied and fixed" << '\n';
      // The new SharedPtr owns the copy, and the assignment drops this map's share of the foreign
      // attribute.
      entry->second = entry->second->copy(owner);
    }
    ++entry;
  }
}

AttributeContainer::AttributeContainer(long owner) : m_parent(owner) {}

AttributeContainer::AttributeContainer(long owner, Attributes&& attributes)
  : m_attributes(std::move(attributes)), m_parent(owner)
{
  try
  {
    validateInitialValues(m_attributes, owner);
  }
  catch (...)
  {
    // Copies already made and the remaining entries are released before the exception leaves the
    // constructor.
    m_attributes.clear();
    throw;
  }
}

void AttributeContainer::throwInvalidType(const std::string& name)
{
  throw Poco::InvalidAccessException("Invalid type for attribute " + name + " in AttributeContainer");
}

void AttributeContainer::throwNotSet(const std::string& name)
{
  throw Poco::InvalidAccessException("Attribute " + name + " is not set");
}

Poco::SharedPtr<AttributeBase> AttributeContainer::getAttribute(const std::string& name) const
{
  const auto found = m_attributes.find(name);
  // The pointer shares the stored attribute, so a value the caller writes through it is seen by
  // this container.
  return found == m_attributes.end() ? Poco::SharedPtr<AttributeBase>() : found->second;
}

const AttributeValueBase* AttributeContainer::getValue(const std::string& name) const
{
  const auto found = m_attributes.find(name);
  if (found == m_attributes.end())
  {
    return nullptr;
  }
  if (found->second.isNull())
  {
    // An entry that is present but empty is an error here, while an absent name only gives null.
    throw Poco::NullPointerException();
  }
  return found->second->getValueBase();
}

bool AttributeContainer::setAttribute(const AttributeBase& attribute)
{
  const std::string& name = attribute.getName();
  const AttributeValueBase* value = attribute.getValueBase();
  // A valueless attribute counts as a removal and reports success even when the name was not
  // present.
  if (value == nullptr)
  {
    removeValue(name);
    return true;
  }
  const auto found = m_attributes.find(name);
  if (found == m_attributes.end())
  {
    // A new name gets a copy for this owner, so the caller's attribute stays separate from the
    // stored one.
    m_attributes.emplace(name, Poco::SharedPtr<AttributeBase>(attribute.copy(m_parent)));
    return true;
  }
  // Kinds are compared by held type, so a long attribute and an unsigned long attribute under one
  // name conflict.
  if (found->second->type() != attribute.type())
  {
    ZUNO_LOG_ERROR << "AttributeContainer::setAttribute - type conflict for attribute " << name << '\n';
    return false;
  }
  AttributeValueBase* stored = found->second->getValueBase();
  if (stored == nullptr)
  {
    // Only a map given at construction can hold an attribute without value; the write gives
    // it one.
    found->second = attribute.copy(m_parent);
    return true;
  }
  // The existing value object is overwritten in place, so every container sharing this attribute
  // sees the new value.
  return stored->setValue(*value);
}

bool AttributeContainer::setAttribute(Poco::SharedPtr<AttributeBase>&& attribute)
{
  if (attribute.isNull())
  {
    return false;
  }
  // An attribute is adopted without a copy only when it has a value, its name is new and its owner
  // is this container's. For a container of owner 7, one of owner 7 is stored itself and one of
  // owner 8 goes the copying path.
  if (attribute->getValueBase() != nullptr && !contains(attribute->getName()) && attribute->getOwnerId() == m_parent)
  {
    const std::string name = attribute->getName();
    m_attributes.emplace(name, std::move(attribute));
    attribute.reset();
    return true;
  }
  if (!setAttribute(*attribute))
  {
    return false;
  }
  // The caller's share is released only after the copying overload succeeds; on false the caller
  // keeps its pointer.
  attribute.reset();
  return true;
}

AttributeContainer AttributeContainer::deepCopy(long owner, const Attributes& attributes)
{
  // The copies are collected first, so a throw part-way leaves the source untouched.
  Attributes copies;
  for (const auto& entry : attributes)
  {
    if (entry.second.isNull())
    {
      throw Poco::NullPointerException();
    }
    copies.emplace(entry.first, Poco::SharedPtr<AttributeBase>(entry.second->copy(owner)));
  }
  // Every copy already carries owner, so validateInitialValues keeps them all.
  return AttributeContainer(owner, std::move(copies));
}

AttributeContainer AttributeContainer::deepCopy(const AttributeContainer& source)
{
  return deepCopy(source.m_parent, source.m_attributes);
}

Poco::SharedPtr<Poco::JSON::Object> AttributeContainer::toJSON(int depth) const
{
  Poco::SharedPtr<Poco::JSON::Object> object(new Poco::JSON::Object());
  if (depth < 0)
  {
    // Below 0 only the reference is written, through typed reads that throw when id, name or uri
    // is missing or of another class.
    object->set(XObjectBase::KEY_ID, getValue<AttributeValueStringable<Poco::UUID>>(XObjectBase::KEY_ID).toString());
    object->set(XObjectBase::KEY_NAME, getValue<AttributeValueStringable<std::string>>(XObjectBase::KEY_NAME).value());
    object->set(XObjectBase::KEY_URI, getValue<AttributeValueStringable<Poco::URI>>(XObjectBase::KEY_URI).toString());
    return object;
  }
  for (const auto& entry : m_attributes)
  {
    const AttributeValueBase* value = entry.second->getValueBase();
    if (value != nullptr)
    {
      // With depth 0, a held data object is rendered at -1, so it shows only its id, name and uri.
      object->set(entry.first, value->toJSON(depth - 1));
    }
  }
  return object;
}

Poco::SharedPtr<Poco::JSON::Object> AttributeContainer::toJSON(const std::vector<std::string>& names) const
{
  Poco::SharedPtr<Poco::JSON::Object> object(new Poco::JSON::Object());
  for (const auto& entry : m_attributes)
  {
    const AttributeValueBase* value = entry.second->getValueBase();
    if (value != nullptr)
    {
      // Each attribute name is looked up linearly in names. A listed one gets depth 0, so a held
      // object shows its attributes; any other gets -1 and shows only the reference.
      const bool expanded = std::find(names.begin(), names.end(), entry.first) != names.end();
      object->set(entry.first, value->toJSON(expanded ? 0 : -1));
    }
  }
  return object;
}

}  // namespace Data
}  // namespace Zuno
