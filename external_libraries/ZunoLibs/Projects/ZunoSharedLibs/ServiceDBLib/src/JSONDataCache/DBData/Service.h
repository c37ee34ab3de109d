#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <Poco/SharedPtr.h>

#include "JSONDataCache/DBData/XObjectBase.h"

namespace Zuno {
namespace DBData {

class Resource;

/// The visibility code of a service; the database only stores it.
using _ServiceVisibility = std::uint32_t;

using SharedStrings = std::vector<Poco::SharedPtr<std::string>>;

/// One web-interface service of the schema: its resources by name and its description for
/// clients and the service registry. Built once by the application before the service is
/// served; read on its data thread afterwards. A copy shares the resources.
class Service : public XObjectBase
{
public:
  using Resources = std::map<std::string, Poco::SharedPtr<Resource>>;

  Service();
  ~Service() override;

  const Resources& getResources() const { return m_resources; }
  /// Null when no resource has the name.
  Poco::SharedPtr<Resource> getResource(const std::string& name) const;
  /// A null resource is ignored, a resource of another service is a bug; a name that is
  /// taken keeps its first resource.
  void addResource(const Poco::SharedPtr<Resource>& resource);

  const std::string& getDescription() const { return m_description; }
  void setDescription(std::string description) { m_description = std::move(description); }
  const std::string& getSpec() const { return m_spec; }
  void setSpec(std::string spec) { m_spec = std::move(spec); }
  std::uint16_t getPort() const { return m_port; }
  void setPort(std::uint16_t port) { m_port = port; }
  _ServiceVisibility getVisibility() const { return m_visibility; }
  void setVisibility(const _ServiceVisibility& visibility) { m_visibility = visibility; }
  const SharedStrings& getPrivileges() const { return m_privileges; }
  void setPrivileges(SharedStrings privileges) { m_privileges = std::move(privileges); }
  const SharedStrings& getServiceCategories() const { return m_serviceCategories; }
  void setServiceCategories(SharedStrings categories) { m_serviceCategories = std::move(categories); }
  /// Each "major.minor.patch".
  const SharedStrings& getVersions() const { return m_versions; }
  void setVersions(SharedStrings versions) { m_versions = std::move(versions); }

private:
  Resources m_resources;
  std::string m_description;
  std::uint16_t m_port = 0;
  _ServiceVisibility m_visibility = 0;
  SharedStrings m_privileges;
  SharedStrings m_serviceCategories;
  SharedStrings m_versions;
  std::string m_spec;
};

}  // namespace DBData
}  // namespace Zuno
