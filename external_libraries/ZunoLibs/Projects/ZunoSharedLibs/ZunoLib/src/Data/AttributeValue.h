#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "Data/AttributeValueBase.h"

namespace Zuno {
namespace Data {

class XObjectBase;

/// What a held type is: an array (a vector of value objects) and/or a reference to data
/// objects (a data object, or an array of them).
template <typename T>
struct ValueKind
{
  static constexpr bool IS_ARRAY = false;
  static constexpr bool IS_X_OBJ_REFERENCE = std::is_base_of<XObjectBase, T>::value;
};

template <typename E>
struct ValueKind<std::vector<E>>
{
  static constexpr bool IS_ARRAY = true;
  static constexpr bool IS_X_OBJ_REFERENCE = ValueKind<typename E::ValueType>::IS_X_OBJ_REFERENCE;
};

/// One held value of type T below a group base (AttributeValueBase for the plain numbers
/// and the boolean, or one of the three group bases). It implements the common operations
/// for T; what differs between the kinds (order, JSON form, reference and array flags) comes
/// from one trait per held type (detail/ValueTraits.h).
///
/// The set of instances is closed: they are instantiated once, in the library (the bodies
/// are in detail/AttributeValueImpl.h), and every other file only sees the declarations.
template <typename T, typename Base>
class AttributeValue : public Base
{
public:
  using ValueType = T;
  static constexpr bool IS_ARRAY = ValueKind<T>::IS_ARRAY;
  static constexpr bool IS_X_OBJ_REFERENCE = ValueKind<T>::IS_X_OBJ_REFERENCE;

  explicit AttributeValue(const T& value) : m_value(value) {}
  explicit AttributeValue(T&& value) : m_value(std::move(value)) {}

  /// The held value.
  const T& value() const { return m_value; }

  const std::type_info& type() const override;
  /// The held value itself; the text and array classes replace it.
  Poco::Dynamic::Var asGeneric() const override;
  Poco::Dynamic::Var toJSON(int depth) const override;
  bool isXObjReference() const override { return IS_X_OBJ_REFERENCE; }
  bool isArray() const override { return IS_ARRAY; }
  /// Takes a copy of the other's held value (objects deep-copied) when the other is an
  /// instance of this class.
  bool setValue(const AttributeValueBase& other) override;
  /// Within the class by the kind's own order, otherwise by AttributeValueBase::compare.
  int compare(const AttributeValueBase& other) const override;

protected:
  T m_value;
};

}  // namespace Data
}  // namespace Zuno
