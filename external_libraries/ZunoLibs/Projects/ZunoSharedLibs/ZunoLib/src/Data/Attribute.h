#pragma once

#include <memory>
#include <string>
#include <utility>

#include <Poco/Exception.h>

#include "Data/AttributeBase.h"

namespace Zuno {
namespace Data {

/// The attribute over one value class V: a name and an owned value of class V, or none.
/// The kind constants come from V, so they hold without a value.
template <typename V>
class Attribute : public AttributeBase
{
public:
  /// The value may be null.
  Attribute(long ownerId, std::string name, std::unique_ptr<V> value)
    : AttributeBase(ownerId), m_name(std::move(name)), m_value(std::move(value))
  {
  }

  const std::type_info& type() const override { return typeid(typename V::ValueType); }
  const std::string& getName() const override { return m_name; }
  AttributeValueBase* getValueBase() const override { return m_value.get(); }
  bool isXObjReference() const override { return V::IS_X_OBJ_REFERENCE; }
  bool isArray() const override { return V::IS_ARRAY; }

  AttributeBase* copy(long ownerId) const override
  {
    if (!m_value)
    {
      throw Poco::InvalidAccessException("attribute " + m_name + " is not set");
    }
    return new Attribute(ownerId, m_name, std::make_unique<V>(*m_value));
  }

  /// Null when there is no value.
  V* getValue() const { return m_value.get(); }
  /// Replaces the value in place: every holder of this attribute sees the new one.
  void setValue(std::unique_ptr<V> value) { m_value = std::move(value); }

private:
  std::string m_name;
  std::unique_ptr<V> m_value;
};

}  // namespace Data
}  // namespace Zuno
