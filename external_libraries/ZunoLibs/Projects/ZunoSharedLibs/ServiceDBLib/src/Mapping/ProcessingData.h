#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <Poco/SharedPtr.h>

namespace Poco {
namespace JSON {
class Object;
}
}  // namespace Poco

namespace Zuno {
namespace Data {
class AttributeBase;
}

namespace Mapping {

/// The values of one client write as the application's data handler sees them.
struct ProcessingData
{
  using Attributes = std::map<std::string, Poco::SharedPtr<Data::AttributeBase>>;

  /// Database id of the object concerned.
  std::int64_t dbId = -1;
  /// The changed attributes by name, typed; null when the write changed nothing.
  Poco::SharedPtr<Attributes> attributes;
  /// The JSON object of the write (for a client write the request body); not owned.
  const Poco::JSON::Object* jsonObject = nullptr;
};

}  // namespace Mapping
}  // namespace Zuno
