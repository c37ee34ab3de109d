#pragma once
// What differs between the kinds of held values: their order within the kind and their JSON
// form. Included only where the value templates are instantiated.

#include <algorithm>
#include <string>
#include <vector>

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/URI.h>
#include <Poco/UUID.h>

#include "Data/GenericObject.h"

namespace Zuno {
namespace Data {

namespace Util {

/// The JSON array of the elements' JSON forms, each at depth.
template <typename E>
Poco::SharedPtr<Poco::JSON::Array> toJson(const std::vector<E>& elements, int depth)
{
  Poco::SharedPtr<Poco::JSON::Array> array(new Poco::JSON::Array());
  for (const auto& element : elements)
  {
    array->add(element.toJSON(depth));
  }
  return array;
}

}  // namespace Util

/// Texts byte-wise, numbers by value (a NaN is neither less nor greater), false before true;
/// text only serves the texts.
template <typename T>
struct ValueTraits
{
  static bool less(const T& a, const T& b) { return a < b; }
  static Poco::Dynamic::Var json(const T& value, int) { return value; }
  static std::string text(const T& value) { return value; }
};

template <>
struct ValueTraits<Poco::UUID>
{
  static bool less(const Poco::UUID& a, const Poco::UUID& b) { return a < b; }
  static Poco::Dynamic::Var json(const Poco::UUID& value, int) { return value.toString(); }
  static std::string text(const Poco::UUID& value) { return value.toString(); }
};

/// Only the path names what a URI refers to: scheme, host, port, query and fragment do not
/// count.
template <>
struct ValueTraits<Poco::URI>
{
  static bool less(const Poco::URI& a, const Poco::URI& b) { return a.getPath() < b.getPath(); }
  static Poco::Dynamic::Var json(const Poco::URI& value, int) { return value.toString(); }
  static std::string text(const Poco::URI& value) { return value.toString(); }
};

/// By name, then UUID; rendered as the object's attributes at the depth given.
template <>
struct ValueTraits<GenericObject<XObjectBase>>
{
  static bool less(const GenericObject<XObjectBase>& a, const GenericObject<XObjectBase>& b) { return a < b; }
  static Poco::Dynamic::Var json(const GenericObject<XObjectBase>& value, int depth) { return value.toJSON(depth); }
};

/// Lexicographic by the elements' order, a proper prefix first.
template <typename E>
struct ValueTraits<std::vector<E>>
{
  static bool less(const std::vector<E>& a, const std::vector<E>& b)
  {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](const E& x, const E& y) {
      return ValueTraits<typename E::ValueType>::less(x.value(), y.value());
    });
  }
  static Poco::Dynamic::Var json(const std::vector<E>& value, int depth) { return Util::toJson(value, depth); }
};

}  // namespace Data
}  // namespace Zuno
