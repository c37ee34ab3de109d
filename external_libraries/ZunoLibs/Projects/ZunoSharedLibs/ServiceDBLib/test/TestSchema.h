#pragma once
// Schemas built in code for the tests of the service database.

#include <cstdint>
#include <string>
#include <vector>

#include <Poco/Dynamic/Var.h>
#include <Poco/SharedPtr.h>

#include "JSONDataCache/DBData/Attribute.h"
#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/Element.h"
#include "JSONDataCache/DBData/Endpoint.h"
#include "JSONDataCache/DBData/Resource.h"
#include "JSONDataCache/DBData/Service.h"
#include "JSONDataCache/DBData/XObject.h"
#include "JSONDataCache/JSONDataCache.h"

namespace Zuno {
namespace DBData {
namespace testing {

struct AttributeDefinition
{
  const char* name;
  AttributeType type;
  bool isArray;
};

/// "id", "name" and "uri" as texts, the attributes every element type carries.
inline std::vector<AttributeDefinition> withReservedAttributes(std::vector<AttributeDefinition> definitions)
{
  definitions.push_back({"id", String, false});
  definitions.push_back({"name", String, false});
  definitions.push_back({"uri", String, false});
  return definitions;
}

/// Adds to service a resource whose element type (database id elementId) has the attributes,
/// each with its value index.
inline Poco::SharedPtr<Resource> addResource(Service& service, const std::string& name, std::int64_t elementId,
                                             const std::string& elementName,
                                             const std::vector<AttributeDefinition>& definitions)
{
  Poco::SharedPtr<Resource> resource(new Resource(service));
  resource->setName(name);
  resource->generateId();
  Poco::SharedPtr<Element> element(new Element(*resource));
  element->setDBID(elementId);
  element->setName(elementName);
  Element::Attributes attributes;
  for (const auto& d : definitions)
  {
    attributes[d.name] = new Attribute(d.name, d.type, d.isArray);
  }
  element->setAttributes(std::move(attributes));
  resource->setElement(element);
  service.addResource(resource);
  return resource;
}

/// A global rule that lets clients read.
inline Endpoint readingRule()
{
  Endpoint rule;
  rule.setGet(true);
  return rule;
}

/// Writes a value of a stored object the way the application does: on a selected copy.
inline bool writeValue(JSONDataCache::JSONDataCache& cache, const std::string& uuid, const std::string& name,
                       const Poco::Dynamic::Var& value, bool removalAllowed = true)
{
  auto object = cache.selectXObject(uuid, 0);
  auto attributeValue = object->getValue(name);
  attributeValue->setValue(value, false);
  return cache.updateCacheAttributeValueById(*attributeValue, removalAllowed);
}

}  // namespace testing
}  // namespace DBData
}  // namespace Zuno
