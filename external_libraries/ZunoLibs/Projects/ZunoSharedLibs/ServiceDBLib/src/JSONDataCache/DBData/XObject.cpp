#include "JSONDataCache/DBData/XObject.h"

#include <utility>

#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/Element.h"

namespace Zuno {
namespace DBData {

XObject::XObject() = default;

XObject::XObject(const Poco::SharedPtr<Element>& element) : m_element(element) {}

XObject::~XObject() = default;

Poco::SharedPtr<AttributeValue> XObject::getValue(const std::string& name) const
{
  for (const auto& value : m_attributeValues)
  {
    if (!value.isNull() && value->getName() == name)
    {
      return value;
    }
  }
  return Poco::SharedPtr<AttributeValue>();
}

void XObject::removeValue(const std::string& name)
{
  for (auto& value : m_attributeValues)
  {
    if (!value.isNull() && value->getName() == name)
    {
      value->clear();
    }
  }
}

void XObject::copyFrom(const XObject& other, bool withValues)
{
  if (this == &other)
  {
    // New value objects of our own values; id, name, UUID and element stay.
    const XObject snapshot(*this);
    copyFrom(snapshot, withValues);
    return;
  }
  // The id is taken as it is; the write-once rule is for entries, not for copies.
  aDBTableEntry::operator=(other);
  setName(other.getName());
  setId(other.getId());
  m_element = other.m_element;

  AttributeValues values;
  values.reserve(other.m_attributeValues.size());
  for (const auto& value : other.m_attributeValues)
  {
    if (value.isNull())
    {
      continue;
    }
    Poco::SharedPtr<AttributeValue> copy(new AttributeValue(getDBID(), value->getAttribute(), value->getDBID()));
    if (withValues)
    {
      copy->setValue(value->getValue(), false);
    }
    values.push_back(copy);
  }
  m_attributeValues.swap(values);
}

void XObject::swap(XObject& other)
{
  XObject held(other);
  other = *this;
  *this = held;
}

}  // namespace DBData
}  // namespace Zuno
