#pragma once

#include <string>
#include <typeinfo>

namespace Zuno {
namespace Data {

class AttributeValueBase;

/// A named attribute of one data object, owning at most one value. The owner id is the id of
/// the object the attribute belongs to; a container takes an attribute over without a copy
/// only when that id is its own. Not synchronised: one thread at a time, even where several
/// containers share one attribute.
class AttributeBase
{
public:
  explicit AttributeBase(long ownerId) : m_ownerId(ownerId) {}
  virtual ~AttributeBase();

  long getOwnerId() const { return m_ownerId; }

  /// The type the value class holds; read without the value, so also for an empty attribute.
  virtual const std::type_info& type() const = 0;
  virtual const std::string& getName() const = 0;
  /// Null when the attribute holds no value.
  virtual AttributeValueBase* getValueBase() const = 0;
  virtual bool isXObjReference() const = 0;
  virtual bool isArray() const = 0;
  /// A new attribute of the same class and name for another owner, with a copy of the value
  /// (data objects deep-copied); the caller owns it. Without a value:
  /// Poco::InvalidAccessException "attribute <name> is not set".
  virtual AttributeBase* copy(long ownerId) const = 0;

protected:
  AttributeBase(const AttributeBase&) = default;
  AttributeBase& operator=(const AttributeBase&) = default;

private:
  long m_ownerId;
};

}  // namespace Data
}  // namespace Zuno
