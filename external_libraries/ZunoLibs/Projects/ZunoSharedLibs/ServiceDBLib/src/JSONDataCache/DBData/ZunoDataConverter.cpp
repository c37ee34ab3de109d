/*
 * Turns database objects and their attribute values into the data model's generic objects and
 * typed attributes. The Item specialisations say how one stored Var becomes the held value of each
 * value class. The template createAttribute uses them to build a scalar or array attribute, and
 * the untemplated one picks the value class from the value's type and name. createXObjectGeneric
 * runs an object's values through these, and extractValue turns an object reference into a generic
 * object, which lets nested references convert recursively.
 */
#include "JSONDataCache/DBData/ZunoDataConverter.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/JSON/Object.h>
#include <Poco/URI.h>
#include <Poco/UUID.h>

#include "Command/UrlPath.h"
#include "Data/Attribute.h"
#include "Data/AttributeValueArray.h"
#include "Data/GenericObject.h"
#include "JSONDataCache/DBData/Attribute.h"
#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/XObject.h"
#include "Logging/Log.h"

namespace Zuno {
namespace DBData {

using Data::AttributeValueStringable;
using Keys = Data::XObjectBase;
using Poco::Dynamic::Var;
using GenericXObject = Data::GenericObject<Data::XObjectBase>;

namespace {

// How one stored item becomes the held value of a value class.
template <typename V>
struct Item;

template <>
struct Item<AttributeValueStringable<std::string>>
{
  // Any convertible item is accepted here, so a stored number 5 becomes the text 5.
  static std::string convert(const Var& item) { return item.convert<std::string>(); }
};

// UUIDs and URIs must be stored as text, not merely convertible to it.
template <>
struct Item<AttributeValueStringable<Poco::UUID>>
{
  // extract throws Poco::BadCastException when the item is not a std::string, and Poco::UUID's
  // text constructor throws on a malformed UUID.
  static Poco::UUID convert(const Var& item) { return Poco::UUID(item.extract<std::string>()); }
};

template <>
struct Item<AttributeValueStringable<Poco::URI>>
{
  static Poco::URI convert(const Var& item) { return Poco::URI(item.extract<std::string>()); }
};

template <>
struct Item<Data::AttributeValueInteger>
{
  static long convert(const Var& item) { return item.convert<Poco::Int64>(); }
};

template <>
struct Item<Data::AttributeValueIntegerUnsigned>
{
  static unsigned long convert(const Var& item) { return item.convert<Poco::UInt64>(); }
};

template <>
struct Item<Data::AttributeValueNumber>
{
  static double convert(const Var& item) { return item.convert<double>(); }
};

template <>
struct Item<Data::AttributeValueBoolean>
{
  static bool convert(const Var& item) { return item.convert<bool>(); }
};

template <>
struct Item<Data::ObjectValue>
{
  static GenericXObject convert(const Var& item) { return ZunoDataConverter::extractValue<GenericXObject>(item); }
};

}  // namespace

template <typename V>
Data::AttributeBase* ZunoDataConverter::createAttribute(long parentId, const AttributeValue& value)
{
  // An empty value or a value without a definition gives no attribute: the caller gets nullptr
  // rather than an exception.
  if (value.getValue().isEmpty() || value.getAttribute().isNull())
  {
    return nullptr;
  }
  const std::string& name = value.getName();
  if (value.isArray())
  {
    // An array value must hold a ValueVectorPtr, or extract throws. Item conversions here are not
    // caught, so one bad item lets its exception leave the function instead of giving nullptr.
    const ValueVectorPtr& items = value.getValue().extract<ValueVectorPtr>();
    if (items.isNull())
    {
      return nullptr;
    }
    std::vector<V> elements;
    elements.reserve(items->size());
    for (const auto& item : *items)
    {
      elements.emplace_back(Item<V>::convert(item));
    }
    using Array = Data::AttributeValueArray<V>;
    return new Data::Attribute<Array>(parentId, name, std::make_unique<Array>(std::move(elements)));
  }
  try
  {
    return new Data::Attribute<V>(parentId, name, std::make_unique<V>(Item<V>::convert(value.getValue())));
  }
  catch (const Poco::Exception&)
  {
    return nullptr;
  }
}

}  // namespace DBData

// One instance per value class, from the data model's table of them (whose names are those of
// namespace Data).
using Data::AttributeValueBoolean;
using Data::AttributeValueInteger;
using Data::AttributeValueIntegerUnsigned;
using Data::AttributeValueNumber;
using Data::AttributeValueObject;
using Data::AttributeValueStringable;
using Data::GenericObject;
using Data::XObjectBase;
// The template is defined only in this file, so each value class used elsewhere needs its explicit
// instance here, taken from the list that the macro expands.
#define ZUNO_CONVERTER_INSTANCE(V) \
  template Data::AttributeBase* DBData::ZunoDataConverter::createAttribute<V>(long, const DBData::AttributeValue&);
ZUNO_DATA_ARRAY_ELEMENT_CLASSES(ZUNO_CONVERTER_INSTANCE)
#undef ZUNO_CONVERTER_INSTANCE

namespace DBData {

Data::AttributeBase* ZunoDataConverter::createAttribute(long parentId, const AttributeValue& value)
{
  if (value.getAttribute().isNull())
  {
    return nullptr;
  }
  // The type picks the value class. Among strings, the id and URI keys get the UUID and URI
  // classes, so those values are parsed rather than kept as text. An unlisted type gives nullptr.
  switch (value.getType())
  {
  case String:
    if (value.getName() == Keys::KEY_ID)
    {
      return createAttribute<AttributeValueStringable<Poco::UUID>>(parentId, value);
    }
    if (value.getName() == Keys::KEY_URI)
    {
      return createAttribute<AttributeValueStringable<Poco::URI>>(parentId, value);
    }
    return createAttribute<AttributeValueStringable<std::string>>(parentId, value);
  case Integer:
    return createAttribute<Data::AttributeValueInteger>(parentId, value);
  case Number:
    return createAttribute<Data::AttributeValueNumber>(parentId, value);
  case Boolean:
    return createAttribute<Data::AttributeValueBoolean>(parentId, value);
  case ObjectRef:
    return createAttribute<Data::ObjectValue>(parentId, value);
  case IntegerUnsigned:
    return createAttribute<Data::AttributeValueIntegerUnsigned>(parentId, value);
  }
  return nullptr;
}

GenericXObject ZunoDataConverter::createXObjectGeneric(const XObject& object)
{
  // Starts with the object's name, UUID and database id and an empty URI; the URI attribute itself
  // comes from the values below.
  GenericXObject result(object.getName(), object.getId(), Poco::URI(), object.getDBID());
  Data::AttributeContainer& container = result.getAttributeContainer();
  for (const auto& value : object.getAttributeValues())
  {
    if (value.isNull() || value->getAttribute().isNull() || value->getValue().isEmpty())
    {
      continue;
    }
    const std::string& name = value->getName();
    const Var& held = value->getValue();
    // The name, id and URI keys are set directly as values, and extract requires each of them to
    // be held as a std::string.
    if (name == Keys::KEY_NAME)
    {
      container.setValue(name, AttributeValueStringable<std::string>(held.extract<std::string>()));
      continue;
    }
    if (name == Keys::KEY_ID)
    {
      container.setValue(name, AttributeValueStringable<Poco::UUID>(Poco::UUID(held.extract<std::string>())));
      continue;
    }
    if (name == Keys::KEY_URI)
    {
      container.setValue(name, AttributeValueStringable<Poco::URI>(Poco::URI(held.extract<std::string>())));
      continue;
    }
    // A conversion that throws is logged and leaves attribute null, so it ends in the
    // DataException below, just as a nullptr result does.
    Poco::SharedPtr<Data::AttributeBase> attribute;
    try
    {
      attribute = createAttribute(result.id(), *value);
    }
    catch (const Poco::Exception& e)
    {
      ZUNO_LOG_ERROR << "Failed to convert XObject attribute " << name << ": " << e.displayText() << '\n';
    }
    if (attribute.isNull())
    {
      throw Poco::DataException("Failed to convert XObject attribute " + name);
    }
    // An attribute without a value removes any value of that name from the container instead of
    // storing an empty one.
    if (attribute->getValueBase() == nullptr)
    {
      container.removeValue(name);
      continue;
    }
    if (!container.setAttribute(std::move(attribute)))
    {
      throw Poco::DataException("Failed to convert XObject attribute " + name);
    }
  }
  // Both the URI and the id must be in the container by now. The URI path must contain the UUID in
  // the lower-case form that toString writes, so a path carrying it in upper case fails.
  const Poco::URI& uri = container.getValue<AttributeValueStringable<Poco::URI>>(Keys::KEY_URI).value();
  const Poco::UUID& uuid = container.getValue<AttributeValueStringable<Poco::UUID>>(Keys::KEY_ID).value();
  if (uri.getPath().find(uuid.toString()) == std::string::npos)
  {
    throw Poco::DataException("Invalid XObject - URI and UUID mismatch");
  }
  return result;
}

template <>
GenericXObject ZunoDataConverter::extractValue<GenericXObject>(const Var& reference)
{
  if (reference.isEmpty())
  {
    throw Poco::InvalidArgumentException("Unable to create XObject from empty object reference");
  }
  if (reference.type() == typeid(Poco::SharedPtr<XObject>))
  {
    const auto& stored = reference.extract<Poco::SharedPtr<XObject>>();
    if (stored.isNull())
    {
      throw Poco::NullPointerException("Invalid value for object reference");
    }
    return createXObjectGeneric(*stored);
  }
  // A client's reference: only what it names.
  std::string name;
  // A client's JSON reference contributes only its name; any other kind of reference keeps an
  // empty name.
  if (reference.type() == typeid(Poco::JSON::Object::Ptr))
  {
    const auto& json = reference.extract<Poco::JSON::Object::Ptr>();
    if (json.isNull())
    {
      throw Poco::NullPointerException("Invalid value for object reference");
    }
    if (json->has(Keys::KEY_NAME))
    {
      name = json->get(Keys::KEY_NAME).convert<std::string>();
    }
  }
  // convertToObjectRef changes its argument, so it works on a copy of the const reference.
  Var copy = reference;
  Attribute::convertToObjectRef(copy);
  const Poco::URI uri = copy.extract<Poco::URI>();
  const Command::UrlPath path(uri);
  // The UUID is read from the element part of the URI path, and the database id is -1; Poco::UUID
  // throws if that element is no UUID.
  return GenericXObject(name, Poco::UUID(path.getElement()), uri, -1);
}

}  // namespace DBData
}  // namespace Zuno
