#pragma once

#include <map>
#include <string>

#include <Poco/SharedPtr.h>

namespace Poco {
namespace JSON {
class Object;
}
}  // namespace Poco

namespace Zuno {
namespace DBData {
class AttributeValue;
}

namespace DataLayer {

/// The attribute values one processing run changed, by attribute name: the object's own value
/// instances, shared.
using JSONExtractionMap_t = std::map<std::string, Poco::SharedPtr<DBData::AttributeValue>>;

/// What travels along one processing run.
struct JSONProcessingData
{
  /// The changed values; null until a run has collected any.
  Poco::SharedPtr<JSONExtractionMap_t> extractionMap;
  /// The JSON object being processed; not owned.
  const Poco::JSON::Object* jsonObject = nullptr;
};

}  // namespace DataLayer
}  // namespace Zuno
