#pragma once

#include <string>
#include <vector>

#include <Poco/SharedPtr.h>

#include "JSONDataCache/DBData/Endpoint.h"
#include "JSONDataCache/DBData/XObjectBase.h"

namespace Zuno {
namespace DBData {

class Element;
class Service;

/// A resource of a service with its one element type and its access rules. The service owns
/// the resource and outlives it.
class Resource : public XObjectBase
{
public:
  explicit Resource(Service& service);
  Resource(const Resource&) = default;
  ~Resource() override;

  /// Copies the other resource (id, name, UUID, element (shared), description, spec and
  /// rules); both services stay as they are, and this resource stays with its own.
  Resource& operator=(const Resource& other);

  Service& getService() const { return m_service; }
  const Poco::SharedPtr<Element>& getElement() const { return m_element; }
  /// A null element is ignored; an element of another resource is a bug.
  void setElement(const Poco::SharedPtr<Element>& element);

  const std::string& getDescription() const { return m_description; }
  void setDescription(std::string description) { m_description = std::move(description); }
  const std::string& getSpec() const { return m_spec; }
  void setSpec(std::string spec) { m_spec = std::move(spec); }
  const std::vector<Endpoint>& getEndpoints() const { return m_endpoints; }
  void setEndpoints(std::vector<Endpoint> endpoints) { m_endpoints = std::move(endpoints); }

private:
  Service& m_service;
  Poco::SharedPtr<Element> m_element;
  std::string m_description;
  std::string m_spec;
  std::vector<Endpoint> m_endpoints;
};

}  // namespace DBData
}  // namespace Zuno
