#pragma once

#include <string>
#include <vector>

#include <Poco/SharedPtr.h>

#include "JSONDataCache/DBData/XObjectBase.h"

namespace Zuno {
namespace DBData {

class AttributeValue;
class Element;

/// One object of the database: id, name and UUID, its element type and its attribute
/// values. A copy shares the value objects; copyFrom makes new ones. Used on the data
/// thread of the owning service.
class XObject : public XObjectBase
{
public:
  using AttributeValues = std::vector<Poco::SharedPtr<AttributeValue>>;

  XObject();
  explicit XObject(const Poco::SharedPtr<Element>& element);
  ~XObject() override;

  const Poco::SharedPtr<Element>& getElement() const { return m_element; }
  AttributeValues& getAttributeValues() { return m_attributeValues; }
  const AttributeValues& getAttributeValues() const { return m_attributeValues; }
  void setAttributeValues(const AttributeValues& values) { m_attributeValues = values; }

  /// The first value of that name; null when there is none.
  Poco::SharedPtr<AttributeValue> getValue(const std::string& name) const;
  /// Clears (not removes) every value of that name.
  void removeValue(const std::string& name);

  /// Takes the other's id (also over one already set), name, UUID and element, and new value
  /// objects of the same definitions and ids, with the values only when withValues.
  void copyFrom(const XObject& other, bool withValues);

  void swap(XObject& other);

private:
  Poco::SharedPtr<Element> m_element;
  AttributeValues m_attributeValues;
};

}  // namespace DBData
}  // namespace Zuno
