/*
 * Builds the JSON bodies of the service list, of a service answer and of objects. Services and
 * resources are written field by field. Objects go through writeObject and writeValue, which call
 * each other to expand references and lower the level by one per reference. Writing a selected
 * copy and writing a stored object differ only in the resolve callable: selectedReference takes
 * the object a copy's reference already holds, while the lookup turns a stored UUID text into the
 * stored object. Nothing keeps state between calls.
 */
#include "JSONDataCache/DBDataToJSONTransformator.h"

#include <algorithm>
#include <set>

#include <Poco/Bugcheck.h>
#include <Poco/Exception.h>

#include "Command/ResponseObject.h"
#include "JSONDataCache/DBData/Attribute.h"
#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/Resource.h"
#include "JSONDataCache/DBData/Service.h"
#include "JSONDataCache/DBData/XObject.h"
#include "Time/Timestamp.h"

namespace Zuno {

bool isXObjAttribute(const std::string& name)
{
  // Initialised once, safely, whichever data thread comes first.
  static const std::set<std::string> reserved{"id", "uri", "name"};
  return reserved.count(name) != 0;
}

namespace JSONDataCache {

using Command::ResponseObject;
using Command::StatusObject;
using Poco::Dynamic::Var;

namespace {

Poco::JSON::Array::Ptr texts(const DBData::SharedStrings& values)
{
  Poco::JSON::Array::Ptr array(new Poco::JSON::Array());
  for (const auto& value : values)
  {
    array->add(*value);
  }
  return array;
}

Poco::JSON::Object::Ptr serviceObject(const DBData::Service& service, const std::string& prefix, bool withPrivileges)
{
  Poco::JSON::Object::Ptr object(new Poco::JSON::Object());
  object->set("name", service.getName());
  object->set("id", service.getUUID());
  // With an empty prefix and the name lights, the uri is "/lights/".
  object->set("uri", prefix + "/" + service.getName() + "/");
  object->set("description", service.getDescription());
  object->set("port", service.getPort());
  object->set("serviceCategories", texts(service.getServiceCategories()));
  // Privileges appear only in the service answer; the service list passes false.
  if (withPrivileges)
  {
    object->set("privileges", texts(service.getPrivileges()));
  }
  object->set("versions", texts(service.getVersions()));
  return object;
}

// A selected copy holds the objects its references name, expanded by the selection.
const DBData::XObject* selectedReference(const Var& reference)
{
  // A null pointer in the reference gives null, and writeValue then leaves the reference out. A
  // Var holding any other type raises Poco::BadCastException.
  return reference.extract<Poco::SharedPtr<DBData::XObject>>().get();
}

template <typename Resolve>
bool writeObject(const DBData::XObject& object, Poco::JSON::Object& target, int level, const Resolve& resolve,
                 const std::vector<std::string>* names);

// Whether the value is written under its name, and as what; resolve gives the object a
// reference names (null: the reference is left out).
template <typename Resolve>
bool writeValue(DBData::AttributeType type, const std::string& name, bool isArray, const Var& value, int level,
                Var& result, const Resolve& resolve)
{
  // Cleared first, so a false return never leaves an earlier value in result.
  result.clear();
  if (value.isEmpty())
  {
    return false;
  }
  // Beyond the expansion level only id, uri and name are written; every other member is dropped.
  if (level < 0 && !isXObjAttribute(name))
  {
    return false;
  }
  if (isArray)
  {
    const auto& elements = value.extract<DBData::ValueVectorPtr>();
    if (elements.isNull())
    {
      return false;
    }
    Poco::JSON::Array::Ptr array(new Poco::JSON::Array());
    for (const auto& element : *elements)
    {
      Var written;
      // Elements are written with the same type and level. One that is empty or resolves to
      // nothing is skipped, so an array of three references with one unresolved writes two.
      if (writeValue(type, name, false, element, level, written, resolve))
      {
        array->add(written);
      }
    }
    // An array of which nothing is written stays present, as null.
    if (array->size() > 0)
    {
      result = array;
    }
    return true;
  }
  if (type != DBData::ObjectRef)
  {
    result = value;
    return true;
  }
  // A reference at level L writes its object at L - 1. At level 0 that object is written at -1 and
  // shows only id, uri and name. At level -1 a reference not named id, uri or name never gets this
  // far.
  const DBData::XObject* referenced = resolve(value);
  if (referenced == nullptr)
  {
    return false;
  }
  Poco::JSON::Object::Ptr object(new Poco::JSON::Object());
  // An object with no values makes the whole reference disappear rather than appear empty.
  if (!writeObject(*referenced, *object, level - 1, resolve, nullptr))
  {
    return false;
  }
  result = object;
  return true;
}

// With names, only the values of those names are written ("id" is always there).
template <typename Resolve>
bool writeObject(const DBData::XObject& object, Poco::JSON::Object& target, int level, const Resolve& resolve,
                 const std::vector<std::string>* names)
{
  if (object.getAttributeValues().empty())
  {
    return false;
  }
  // Cleared only after the empty check, so a false return leaves target as it was.
  target.clear();
  for (const auto& value : object.getAttributeValues())
  {
    if (value.isNull() || value->getAttribute().isNull())
    {
      continue;
    }
    const DBData::Attribute& attribute = *value->getAttribute();
    // Every value is looked up in names. An attribute missing from names is skipped even if it is
    // id, which the step below then adds.
    if (names != nullptr && std::find(names->begin(), names->end(), attribute.getName()) == names->end())
    {
      continue;
    }
    Var result;
    if (writeValue(attribute.getType(), attribute.getName(), attribute.isArray(), value->getValue(), level, result,
                   resolve))
    {
      target.set(attribute.getName(), result);
    }
  }
  // When no id was written (it was empty, hidden by the level or not among names), the UUID is
  // written as id.
  if (!target.has("id"))
  {
    target.set("id", object.getUUID());
    return true;
  }
  // An id that was written must equal the object's UUID.
  if (target.get("id").convert<std::string>() != object.getUUID())
  {
    poco_bugcheck_msg("Corrupt XObject in Database. UUID mismatch!");
  }
  return true;
}

}  // namespace

bool DBDataToJSONTransformator::transformServicesToJSONObject(const Services& services,
                                                              Poco::JSON::Object::Ptr answer,
                                                              const std::string& prefix)
{
  if (answer.isNull())
  {
    throw Poco::NullPointerException();
  }
  answer->set(StatusObject::FIELD_STATUS, StatusObject::STATUS_OK);
  Poco::JSON::Array::Ptr data(new Poco::JSON::Array());
  for (const auto& service : services)
  {
    if (service.isNull())
    {
      throw Poco::NullPointerException();
    }
    data->add(serviceObject(*service, prefix, false));
  }
  answer->set(ResponseObject::FIELD_DATA, data);
  return true;
}

bool DBDataToJSONTransformator::transformToServiceQueryAnswer(const DBData::Service& service,
                                                              Poco::JSON::Object::Ptr answer, bool withService,
                                                              const std::string& prefix)
{
  if (answer.isNull())
  {
    throw Poco::NullPointerException();
  }
  answer->set(StatusObject::FIELD_STATUS, StatusObject::STATUS_OK);
  answer->set(ResponseObject::FIELD_TIMESTAMP, static_cast<Poco::Int64>(Timestamp::createTimestamp().asMilliseconds()));
  Poco::JSON::Array::Ptr data(new Poco::JSON::Array());
  for (const auto& entry : service.getResources())
  {
    const auto& resource = entry.second;
    if (resource.isNull())
    {
      continue;
    }
    Poco::JSON::Object::Ptr object(new Poco::JSON::Object());
    object->set("name", resource->getName());
    object->set("id", resource->getUUID());
    object->set("uri", prefix + "/" + service.getName() + "/" + resource->getName() + "/");
    object->set("description", resource->getDescription());
    data->add(object);
  }
  answer->set(ResponseObject::FIELD_DATA, data);
  if (withService)
  {
    answer->set(ResponseObject::FIELD_SERVICE, serviceObject(service, prefix, true));
  }
  return true;
}

bool DBDataToJSONTransformator::transformXObjectsToJSONArray(const XObjects& objects, Poco::JSON::Array& target,
                                                             int level)
{
  for (const auto& object : objects)
  {
    // Null entries are skipped and do not count as failures.
    if (object.isNull())
    {
      continue;
    }
    Poco::JSON::Object::Ptr written(new Poco::JSON::Object());
    if (!transformXObjectToJSONObject(*object, *written, level))
    {
      // Clears the whole target, including anything the caller had put in it before.
      target.clear();
      return false;
    }
    target.add(written);
  }
  return true;
}

bool DBDataToJSONTransformator::transformXObjectToJSONObject(const DBData::XObject& object, Poco::JSON::Object& target,
                                                             int level)
{
  return writeObject(object, target, level, &selectedReference, nullptr);
}

bool DBDataToJSONTransformator::transformStoredXObjectToJSONObject(const DBData::XObject& object,
                                                                   Poco::JSON::Object& target, int level,
                                                                   const StoredObjectLookup& lookup,
                                                                   const std::vector<std::string>* names)
{
  return writeObject(
    object, target, level,
    [&lookup](const Var& reference) { return lookup(reference.extract<std::string>()); }, names);
}

}  // namespace JSONDataCache
}  // namespace Zuno
