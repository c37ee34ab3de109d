#pragma once
// A service schema built in code for the tests of the service database: services with
// resources whose element types carry "id", "name" and "uri" and the attributes a test names.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <Poco/SharedPtr.h>

#include "JSONDataCache/DBData/Attribute.h"
#include "JSONDataCache/DBData/Element.h"
#include "JSONDataCache/DBData/Endpoint.h"
#include "JSONDataCache/DBData/Resource.h"
#include "JSONDataCache/DBData/Service.h"

namespace Zuno {
namespace testing {

struct AttributeDefinition
{
  const char* name;
  DBData::AttributeType type;
  bool isArray;
};

/// A service on the port with the one API version.
inline Poco::SharedPtr<DBData::Service> makeService(const std::string& name, std::uint16_t port,
                                                   const std::string& version = "1.2.3")
{
  Poco::SharedPtr<DBData::Service> service(new DBData::Service());
  service->setName(name);
  service->generateId();
  service->setPort(port);
  service->setVersions({new std::string(version)});
  return service;
}

/// A resource of the service whose element type (database id elementId) has "id", "name",
/// "uri" and the given attributes.
inline Poco::SharedPtr<DBData::Resource> addResource(DBData::Service& service, const std::string& name,
                                                     const std::string& elementName, std::int64_t elementId,
                                                     std::initializer_list<AttributeDefinition> attributes)
{
  Poco::SharedPtr<DBData::Resource> resource(new DBData::Resource(service));
  resource->setName(name);
  resource->generateId();
  Poco::SharedPtr<DBData::Element> element(new DBData::Element(*resource));
  element->setDBID(elementId);
  element->setName(elementName);
  DBData::Element::Attributes definitions;
  for (const char* reserved : {"id", "name", "uri"})
  {
    definitions[reserved] = new DBData::Attribute(reserved, DBData::String, false);
  }
  for (const auto& attribute : attributes)
  {
    definitions[attribute.name] = new DBData::Attribute(attribute.name, attribute.type, attribute.isArray);
  }
  element->setAttributes(std::move(definitions));
  resource->setElement(element);
  service.addResource(resource);
  return resource;
}

/// A rule about the whole resource or element.
inline DBData::Endpoint globalRule(bool get, bool post, bool del)
{
  DBData::Endpoint rule;
  rule.setGet(get);
  rule.setPost(post);
  rule.setDelete(del);
  return rule;
}

/// A rule about one attribute of the resource's element type.
inline DBData::Endpoint attributeRule(const DBData::Resource& resource, const std::string& name, bool post, bool del,
                                      bool required = false)
{
  DBData::Endpoint rule;
  rule.setAttribute(resource.getElement()->getAttributes().at(name));
  rule.setPost(post);
  rule.setDelete(del);
  rule.setRequired(required);
  return rule;
}

/// The same rules for the resource and for its element type.
inline void setRules(DBData::Resource& resource, const std::vector<DBData::Endpoint>& rules)
{
  resource.setEndpoints(rules);
  Poco::SharedPtr<DBData::Element> element = resource.getElement();
  element->setEndpoints(rules);
}

}  // namespace testing
}  // namespace Zuno
