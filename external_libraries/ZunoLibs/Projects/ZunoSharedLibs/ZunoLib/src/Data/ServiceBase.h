#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Poco/UUID.h>

#include "Data/XObjectBase.h"

namespace Zuno {
namespace Data {

/// A data object that describes a web-interface service (the service-registry record
/// implements it). Not synchronised: one thread at a time.
class ServiceBase : public XObjectBase
{
public:
  static const std::string KEY_DESCRIPTION;
  static const std::string KEY_PORT;
  static const std::string KEY_SERVICE_CATEGORIES;
  static const std::string KEY_VERSIONS;
  static const std::string KEY_PRIVILEGES;

  explicit ServiceBase(long id) : XObjectBase(id) {}
  explicit ServiceBase(const XObjectBase& object) : XObjectBase(object) {}
  explicit ServiceBase(XObjectBase&& object) : XObjectBase(std::move(object)) {}

  virtual std::vector<std::string> getPrivileges() const = 0;
  virtual std::vector<std::string> getServiceCategories() const = 0;
  virtual std::vector<std::string> getVersions() const = 0;
  virtual std::string getDescription() const = 0;
  virtual std::uint32_t getPort() const = 0;
  virtual std::string getSpecification() const = 0;
  virtual void updateServiceId(const Poco::UUID& id) = 0;
  /// The one port of getPort.
  virtual std::vector<std::uint32_t> getAllPorts() const;
  virtual std::vector<std::string> getResources() const = 0;
};

}  // namespace Data
}  // namespace Zuno
