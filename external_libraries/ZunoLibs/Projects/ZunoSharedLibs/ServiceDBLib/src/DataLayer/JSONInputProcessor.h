#pragma once

#include <string>

#include <Poco/Dynamic/Var.h>
#include <Poco/SharedPtr.h>

#include "DataLayer/JSONProcessingContext.h"
#include "DataLayer/JSONProcessingData.h"
#include "Mapping/OperationResult.h"

namespace Zuno {
namespace DBData {
class XObject;
}

namespace DataLayer {

/// Applies the members of one JSON object to the attribute values of one object: every key
/// must name an attribute, every value is checked and converted, only values that really
/// differ are changed, and the changed ones are handed to the derived class with the context
/// that says where they go. The object is always the caller's working copy; nothing here
/// writes into the store.
///
/// Threads: no state; runs on the data thread of the object's service.
class JSONInputProcessor
{
public:
  /// The changed values of a run, without the JSON object.
  virtual Mapping::OperationResult::Enum processAttributeValues(JSONProcessingContext::Enum context,
                                                                const std::string& service,
                                                                const std::string& resource, DBData::XObject& object,
                                                                Poco::SharedPtr<JSONExtractionMap_t> values) = 0;
  /// Called at the end of a run that changed at least one value.
  virtual Mapping::OperationResult::Enum processAttributeValues(JSONProcessingContext::Enum context,
                                                                const std::string& service,
                                                                const std::string& resource, DBData::XObject& object,
                                                                JSONProcessingData& data) = 0;
  virtual ~JSONInputProcessor();
  /// The object with this database id, or null.
  virtual Poco::SharedPtr<DBData::XObject> resolveObjectReferenceByDbId(const long& dbId) = 0;

  /// A run over json (not owned, may be null).
  Mapping::OperationResult::Enum processJSONValues(JSONProcessingContext::Enum context, const std::string& service,
                                                   const std::string& resource, DBData::XObject& object,
                                                   const Poco::JSON::Object* json);
  /// A run over data's JSON object. ObjectUnchanged when no value changed (the derived class
  /// is not called); otherwise data's extraction map becomes the changed values and the
  /// derived class's result is returned. Values changed before a failing key stay changed in
  /// the object.
  Mapping::OperationResult::Enum processJSONValues(JSONProcessingContext::Enum context, const std::string& service,
                                                   const std::string& resource, DBData::XObject& object,
                                                   JSONProcessingData& data);

  /// A long is a database id and is replaced by the object it names (false when there is
  /// none); any other value is left alone.
  bool resolveObjectRef(Poco::Dynamic::Var& value);
};

}  // namespace DataLayer
}  // namespace Zuno
