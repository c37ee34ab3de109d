/*
 * Turns the members of one JSON object into changes of one object's attribute values. The pointer
 * overload wraps the JSON pointer in a fresh JSONProcessingData and forwards to the data overload.
 * The data overload checks the object, then walks the JSON members, finds each key's attribute
 * value, and converts or resolves the given value. It writes into that attribute only when the new
 * value differs from the held one. Changed values collect in a map by key, which becomes data's
 * extraction map before the derived processAttributeValues runs. The first bad key ends the run
 * with ErrorOnUpdate, and the context decides whether nulls remove values, single values append
 * and ids resolve.
 */
#include "DataLayer/JSONInputProcessor.h"

#include <Poco/Bugcheck.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

#include "Data/XObjectBase.h"
#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/Element.h"
#include "JSONDataCache/DBData/XObject.h"
#include "Logging/Log.h"

namespace Zuno {
namespace DataLayer {

using DBData::AttributeValue;
using Mapping::OperationResult;
using Poco::Dynamic::Var;

namespace {

// Shared by trace lines and by Prefix, so every log line of a run starts with the same name.
const char* const METHOD = "processJSONValues";

// The prefix of most lines of a run; the text that follows starts with ")".
struct Prefix
{
  JSONProcessingContext::Enum context;
};

std::ostream& operator<<(std::ostream& out, const Prefix& prefix)
{
  // For InputIPC this writes "processJSONValues: (2", and the message that follows supplies the
  // closing parenthesis.
  return out << METHOD << ": (" << static_cast<std::uint32_t>(prefix.context);
}

// Linear search of the object's attribute values by name, where the first match wins and an empty
// pointer means no such attribute. A null entry in the list raises a Poco bugcheck instead of
// being skipped.
Poco::SharedPtr<AttributeValue> findValue(const DBData::XObject& object, const std::string& name)
{
  for (const auto& value : object.getAttributeValues())
  {
    if (value.isNull())
    {
      poco_bugcheck_msg("Nullpointer in AttributeValue list");
    }
    if (value->getName() == name)
    {
      return value;
    }
  }
  return Poco::SharedPtr<AttributeValue>();
}

}  // namespace

JSONInputProcessor::~JSONInputProcessor() = default;

OperationResult::Enum JSONInputProcessor::processJSONValues(JSONProcessingContext::Enum context,
                                                            const std::string& service, const std::string& resource,
                                                            DBData::XObject& object, const Poco::JSON::Object* json)
{
  // extractionMap stays null here, and only a run that changes something sets it.
  JSONProcessingData data;
  data.jsonObject = json;
  return processJSONValues(context, service, resource, object, data);
}

OperationResult::Enum JSONInputProcessor::processJSONValues(JSONProcessingContext::Enum context,
                                                            const std::string& service, const std::string& resource,
                                                            DBData::XObject& object, JSONProcessingData& data)
{
  const auto number = static_cast<std::uint32_t>(context);
  const Prefix prefix{context};
  // Without an id, with a database id of -1, or without an element, the object can be neither
  // labelled nor matched, so the run is refused before any value is touched.
  if (object.getId().isEmpty() || object.getDBID() == -1 || object.getElement().isNull())
  {
    ZUNO_LOG_ERROR << "(" << number << ") Incomplete xobject used for extraction" << '\n';
    return OperationResult::ErrorOnUpdate;
  }
  if (data.jsonObject == nullptr)
  {
    ZUNO_LOG_ERROR << "No JSON-Object provided." << '\n';
    return OperationResult::ErrorOnUpdate;
  }
  // Used only in log lines: service "svc", resource "res" and element "Lamp" give "svc.res.Lamp".
  const std::string label = service + "." + resource + "." + object.getElement()->getName();
  // Shared so that it can become data's extraction map as it is, without a copy.
  Poco::SharedPtr<JSONExtractionMap_t> changed(new JSONExtractionMap_t());

  // The object's own map is ordered by key, so keys are taken in ascending byte order.
  for (const auto& member : *data.jsonObject)
  {
    const std::string& key = member.first;
    const Var& given = member.second;
    // A key that names no attribute fails the whole run, even when the other keys are fine.
    Poco::SharedPtr<AttributeValue> value = findValue(object, key);
    if (value.isNull())
    {
      ZUNO_LOG_ERROR << prefix << ") Could not find attribute " << key << " for element type " << label << '\n';
      return OperationResult::ErrorOnUpdate;
    }
    if (given.isEmpty())
    {
      // Only the application's own writes may remove a value, and a client's null is an error.
      if (context != JSONProcessingContext::InputIPC)
      {
        ZUNO_LOG_ERROR << prefix << ") Failed to update attribute " << key << " (" << label << ") with null value"
                       << '\n';
        return OperationResult::ErrorOnUpdate;
      }
      // Removing a value that is already empty is no change, so nothing is recorded for it.
      if (value->getValue().isEmpty())
      {
        ZUNO_LOG_TRACE << METHOD << " Skip removal of attribute value " << key << " (" << label
                       << ") because it's already empty." << '\n';
        continue;
      }
      // Recorded as changed without consulting compareValue.
      value->clear();
      (*changed)[key] = value;
      continue;
    }

    // Only in InputIPC, and only for ObjectRef attributes, is a long taken as a database id and
    // replaced by the object it names.
    const bool resolve = context == JSONProcessingContext::InputIPC && value->getType() == DBData::ObjectRef;
    Var newValue;
    // Set when a given array ends up with no elements, so that it does not count as a change to an
    // attribute that holds nothing.
    bool emptyArray = false;
    if (!given.isArray())
    {
      newValue = given;
      // Resolution runs first, so convertAndCheckValue sees the referenced object rather than the
      // id.
      if (resolve && !resolveObjectRef(newValue))
      {
        ZUNO_LOG_ERROR << METHOD << ": Failed to resolve provided object reference!" << '\n';
        return OperationResult::ErrorOnUpdate;
      }
      if (!value->isArray())
      {
        if (!value->convertAndCheckValue(newValue))
        {
          ZUNO_LOG_ERROR << prefix << ") Failed to update attribute " << key << " (" << label
                         << ") with invalid value" << '\n';
          return OperationResult::ErrorOnUpdate;
        }
      }
      else if (context == JSONProcessingContext::InputIPC)
      {
        // In InputIPC a single value for an array attribute is added to the array the attribute
        // already holds.
        if (!value->appendArrayValue(newValue, true))
        {
          ZUNO_LOG_ERROR << prefix << ") Failed to append to attribute " << key << " (" << label
                         << ") an invalid value" << '\n';
          return OperationResult::ErrorOnUpdate;
        }
        // The whole array is stored back, as changed, without comparison.
        newValue = value->getValue();
        // Clearing empties the held value, so held is false further down and the comparison is
        // skipped.
        value->clear();
      }
      else
      {
        // A client may not give a single value for an array attribute.
        ZUNO_LOG_ERROR << prefix << ") Failed to update attribute " << key << " (" << label
                       << ") with non-array value" << '\n';
        return OperationResult::ErrorOnUpdate;
      }
    }
    else
    {
      if (!value->isArray())
      {
        ZUNO_LOG_ERROR << prefix << ") Unable to update attribute " << key << " (" << label
                       << ") with non-array value" << '\n';
        return OperationResult::ErrorOnUpdate;
      }
      // Only a Poco JSON array pointer is accepted, and any other array-like content of the Var is
      // refused.
      if (given.type() != typeid(Poco::JSON::Array::Ptr))
      {
        ZUNO_LOG_ERROR << prefix << ") Unable to handle array-format of new value for attribute " << key << " ("
                       << label << ")" << '\n';
        return OperationResult::ErrorOnUpdate;
      }
      try
      {
        const Poco::JSON::Array::Ptr& array = given.extract<Poco::JSON::Array::Ptr>();
        DBData::ValueVectorPtr elements(new DBData::ValueVector());
        // A null array pointer yields an empty vector, which is then treated as an empty array.
        elements->reserve(array.isNull() ? 0 : array->size());
        if (!array.isNull())
        {
          for (const auto& item : *array)
          {
            // JSON nulls inside the array are dropped, so [1, null, 2] stores two elements.
            if (item.isEmpty())
            {
              ZUNO_LOG_DEBUG << METHOD << ": Ignore empty array values." << '\n';
              continue;
            }
            Var element = item;
            if (resolve && !resolveObjectRef(element))
            {
              ZUNO_LOG_ERROR << prefix << ") Failed to update attribute " << key << " (" << label
                             << ") unknown object reference" << '\n';
              return OperationResult::ErrorOnUpdate;
            }
            // Each element is checked and converted by the attribute's own rules, and one bad
            // element fails the run.
            if (!value->convertAndCheckValue(element))
            {
              ZUNO_LOG_ERROR << prefix << ") Failed to update array-attribute " << key << " (" << label
                             << ") with invalid value" << '\n';
              return OperationResult::ErrorOnUpdate;
            }
            elements->push_back(element);
          }
        }
        // True for [] and for [null], since dropped nulls leave nothing.
        emptyArray = elements->empty();
        newValue = elements;
      }
      catch (const Poco::Exception& e)
      {
        // A conversion that throws, for example a failed extract, ends the run like a rejected
        // value.
        ZUNO_LOG_ERROR << service << "." << resource << "." << key << " - Caught exception: " << e.displayText()
                       << '\n';
        return OperationResult::ErrorOnUpdate;
      }
    }

    const bool held = !value->getValue().isEmpty();
    // No change when the held value compares equal, or when nothing is held and the given array
    // came out empty, as when [] is sent to an unset array attribute.
    if ((held && value->compareValue(newValue) == Util::Equal) || (!held && emptyArray))
    {
      ZUNO_LOG_TRACE << METHOD << "No value change. Skip update of attribute value " << key << " (" << label << ")."
                     << '\n';
      continue;
    }
    // A client may repeat an element's identity but not change it: a stored "id" or "uri"
    // that no longer names the element breaks every later answer about it.
    if (context != JSONProcessingContext::InputIPC &&
        (key == Data::XObjectBase::KEY_ID || key == Data::XObjectBase::KEY_URI))
    {
      ZUNO_LOG_ERROR << prefix << ") Failed to update attribute " << key << " (" << label
                     << ") - the identity of an element can not change" << '\n';
      return OperationResult::ErrorOnUpdate;
    }
    // The move replaces the attribute's value in place, and the map shares that instance, so the
    // derived class sees the new value.
    value->getValue() = std::move(newValue);
    (*changed)[key] = value;
  }

  // Also reached when every key was skipped as unchanged; then the derived class is not called and
  // data's extraction map keeps what it had.
  if (changed->empty())
  {
    ZUNO_LOG_TRACE << "(" << number << ") Update attribute values failed. No changes detected." << '\n';
    return OperationResult::ObjectUnchanged;
  }
  // Counted before the call, so the error line reports how many values this run changed.
  const std::size_t count = changed->size();
  data.extractionMap = changed;
  // Results other than ErrorOnUpdate are returned without a log line.
  const OperationResult::Enum result = processAttributeValues(context, service, resource, object, data);
  if (result == OperationResult::ErrorOnUpdate)
  {
    ZUNO_LOG_ERROR << "(" << number << ") Update of " << count << " attribute values failed." << '\n';
  }
  return result;
}

bool JSONInputProcessor::resolveObjectRef(Var& value)
{
  // A value of any other type, even another integer type, is returned unchanged and counts as
  // success.
  if (value.type() != typeid(long))
  {
    return true;
  }
  Poco::SharedPtr<DBData::XObject> referenced = resolveObjectReferenceByDbId(value.extract<long>());
  if (referenced.isNull())
  {
    return false;
  }
  // The Var now holds a shared pointer to the referenced object in place of the id.
  value = referenced;
  return true;
}

}  // namespace DataLayer
}  // namespace Zuno
