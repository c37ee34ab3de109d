#pragma once

#include <Poco/Dynamic/Var.h>

namespace Zuno {
namespace Data {
class AttributeBase;
class XObjectBase;
template <typename Base>
class GenericObject;
}  // namespace Data

namespace DBData {

class AttributeValue;
class XObject;

/// Turns stored objects and values into the typed data model applications read: one value
/// into a typed attribute, a whole object into a generic data object, an object reference
/// into the object it names.
///
/// The value class of an attribute follows its type: text (a UUID under "id", a URI under
/// "uri"), signed integer, number, boolean, object (a generic data object), unsigned integer;
/// an array attribute gives the array of that class.
///
/// Threads: no state; runs on the caller's thread (the service's data thread).
class ZunoDataConverter
{
public:
  /// A new attribute owned by the caller, or null when the value is empty, its type unknown or
  /// a single value cannot be converted. An array item that cannot be converted raises the
  /// conversion's exception.
  static Data::AttributeBase* createAttribute(long parentId, const AttributeValue& value);
  /// The same for one value class V (the element class for an array attribute).
  template <typename V>
  static Data::AttributeBase* createAttribute(long parentId, const AttributeValue& value);

  /// The whole object, never partly: an attribute that cannot be converted raises
  /// Poco::DataException "Failed to convert XObject attribute <name>", a "uri" that does not
  /// name the object's UUID "Invalid XObject - URI and UUID mismatch".
  static Data::GenericObject<Data::XObjectBase> createXObjectGeneric(const XObject& object);

  /// The object a reference value names: in full for a selected object, else (a client's
  /// text, URI or JSON object) a short object with "id", "uri" and "name" and the id -1.
  template <typename O>
  static O extractValue(const Poco::Dynamic::Var& reference);
};

template <>
Data::GenericObject<Data::XObjectBase>
ZunoDataConverter::extractValue<Data::GenericObject<Data::XObjectBase>>(const Poco::Dynamic::Var& reference);

}  // namespace DBData
}  // namespace Zuno
