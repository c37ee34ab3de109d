#pragma once
// Values written into a database's store the way the application writes them.

#include <string>

#include <Poco/Dynamic/Var.h>

#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/XObject.h"
#include "JSONDataCache/JSONDataCache.h"

namespace Zuno {
namespace testing {

/// Writes the value of the named attribute of a stored object through a selected copy: the
/// store and the value index take it (converted and checked) or refuse it (false).
inline bool writeStoredValue(JSONDataCache::JSONDataCache& cache, const std::string& uuid, const std::string& name,
                             const Poco::Dynamic::Var& value)
{
  auto object = cache.selectXObject(uuid, 0);
  if (object.isNull() || object->getValue(name).isNull())
  {
    return false;
  }
  auto attributeValue = object->getValue(name);
  attributeValue->setValue(value, false);
  return cache.updateCacheAttributeValueById(*attributeValue, true);
}

}  // namespace testing
}  // namespace Zuno
