#pragma once

#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/SharedPtr.h>

#include "Data/Attribute.h"
#include "Data/AttributeBase.h"

namespace Poco {
namespace JSON {
class Object;
}
}  // namespace Poco

namespace Zuno {
namespace Data {

class AttributeValueBase;

/// The typed attributes of one data object by name (byte-wise order), shared through
/// reference-counted pointers, and the id of the object that owns them.
///
/// An ordinary value type: its copies share the attribute objects, and a value written through
/// one holder is seen by all. Not synchronised: one thread at a time.
class AttributeContainer
{
public:
  using Attributes = std::map<std::string, Poco::SharedPtr<AttributeBase>>;

  explicit AttributeContainer(long owner);
  /// Takes the map over after validateInitialValues; when that throws, the map is emptied.
  AttributeContainer(long owner, Attributes&& attributes);

  long parent() const { return m_parent; }
  std::size_t size() const { return m_attributes.size(); }
  const Attributes& getAttributes() const { return m_attributes; }
  Attributes::iterator begin() { return m_attributes.begin(); }
  Attributes::iterator end() { return m_attributes.end(); }
  Attributes::const_iterator begin() const { return m_attributes.begin(); }
  Attributes::const_iterator end() const { return m_attributes.end(); }
  void clear() { m_attributes.clear(); }

  bool contains(const std::string& name) const { return m_attributes.count(name) != 0; }
  /// Empty when there is no such attribute.
  Poco::SharedPtr<AttributeBase> getAttribute(const std::string& name) const;
  /// Null when there is no such attribute or it holds no value.
  const AttributeValueBase* getValue(const std::string& name) const;

  /// The named value as class V. Poco::InvalidAccessException "Attribute <name> is not set"
  /// when there is none, "Invalid type for attribute <name> in AttributeContainer" when it is
  /// of another class.
  template <typename V>
  const V& getValue(const std::string& name) const;

  /// Sets the named attribute to a value equal to value. An attribute of another class under
  /// that name raises Poco::InvalidAccessException "Invalid type for attribute <name> in
  /// AttributeContainer" and changes nothing; one of class V keeps its object and takes the
  /// new value, so every holder sees it.
  template <typename V>
  void setValue(const std::string& name, V&& value);

  void removeValue(const std::string& name) { m_attributes.erase(name); }

  /// Without a value: removes the name. An attribute of that name and kind takes the value;
  /// one of another kind refuses with the error "AttributeContainer::setAttribute - type
  /// conflict for attribute <name>" (false). A new name stores a copy for this owner.
  bool setAttribute(const AttributeBase& attribute);
  /// The same, except that a new attribute of this owner with a value is stored itself. On
  /// success the caller's pointer is released; an empty pointer gives false.
  bool setAttribute(Poco::SharedPtr<AttributeBase>&& attribute);

  /// Copies of every attribute for owner (data objects deep-copied); an empty entry raises
  /// Poco::NullPointerException, an attribute without value Poco::InvalidAccessException.
  static AttributeContainer deepCopy(long owner, const Attributes& attributes);
  static AttributeContainer deepCopy(const AttributeContainer& source);

  /// Depth 0 or more: every attribute with a value, each at depth - 1. Below 0: only "id",
  /// "name" and "uri" (a missing or mistyped one raises the typed read's exception).
  Poco::SharedPtr<Poco::JSON::Object> toJSON(int depth) const;
  /// The listed attributes at depth 0 (referenced objects in full), the others at -1.
  Poco::SharedPtr<Poco::JSON::Object> toJSON(const std::vector<std::string>& names) const;

private:
  [[noreturn]] static void throwInvalidType(const std::string& name);
  [[noreturn]] static void throwNotSet(const std::string& name);

  Attributes m_attributes;
  long m_parent;
};

/// Drops empty entries and replaces an attribute of another owner by its copy for owner
/// (with the warning "AttributeContainer is initialized with Attribute '<name>' of an
/// unrelated XObject. Attribute is copied and fixed").
void validateInitialValues(AttributeContainer::Attributes& attributes, long owner);

template <typename V>
const V& AttributeContainer::getValue(const std::string& name) const
{
  const AttributeValueBase* value = getValue(name);
  if (value == nullptr)
  {
    throwNotSet(name);
  }
  const auto* typed = dynamic_cast<const V*>(value);
  if (typed == nullptr)
  {
    throwInvalidType(name);
  }
  return *typed;
}

template <typename V>
void AttributeContainer::setValue(const std::string& name, V&& value)
{
  using Value = std::decay_t<V>;
  const auto found = m_attributes.find(name);
  if (found != m_attributes.end() && !found->second.isNull())
  {
    auto* typed = dynamic_cast<Attribute<Value>*>(found->second.get());
    if (typed == nullptr)
    {
      throwInvalidType(name);
    }
    typed->setValue(std::make_unique<Value>(std::forward<V>(value)));
    return;
  }
  Poco::SharedPtr<AttributeBase> created(
    new Attribute<Value>(m_parent, name, std::make_unique<Value>(std::forward<V>(value))));
  m_attributes[name] = created;
}

}  // namespace Data
}  // namespace Zuno
