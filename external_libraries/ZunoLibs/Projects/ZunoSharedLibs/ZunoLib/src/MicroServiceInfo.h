#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <Poco/SharedPtr.h>
#include <Poco/URI.h>
#include <Poco/UUID.h>

#include "Data/AttributeValueArray.h"
#include "Data/GenericObject.h"
#include "Data/ServiceBase.h"

namespace Poco {
namespace JSON {
class Object;
}
}  // namespace Poco

namespace Zuno {

/// One web-interface service as the local service registry knows it: the registry's id of
/// the service ("id"), its path at the registry ("uri"), name, description, port, service
/// categories, API versions and privileges, all held as attributes. The registry client sends
/// a record as toJSON(0) and reads the registry's lists back with FromJson.
///
/// Not synchronised: one thread at a time. A copy deep-copies the attributes.
class MicroServiceInfo : public Data::GenericObject<Data::ServiceBase>
{
public:
  using TextArray = Data::TextArrayValue;

  /// No attributes; FromJson starts from MicroServiceInfo(-1).
  explicit MicroServiceInfo(long id);
  /// Object id -1; "id", "uri", "name", "port" and "description" from the arguments and
  /// empty privileges, categories and versions. A URI that is not empty and whose path lacks
  /// the UUID's text raises Poco::DataException "Invalid XObject - URI and UUID mismatch".
  MicroServiceInfo(const Poco::UUID& id, const Poco::URI& uri, const std::string& name, unsigned short port,
                   const std::string& description);
  /// Object id -1; "id" and "uri" only where the service has them, the rest read through the
  /// service's own operations.
  explicit MicroServiceInfo(const Data::ServiceBase& service);
  MicroServiceInfo(const MicroServiceInfo& other);
  MicroServiceInfo(MicroServiceInfo&& other) noexcept;
  MicroServiceInfo& operator=(const MicroServiceInfo& other);
  MicroServiceInfo& operator=(MicroServiceInfo&& other) noexcept;
  ~MicroServiceInfo() override;

  std::string getIdString() const { return getId().toString(); }
  std::string getUriString() const { return getUri().toString(); }

  // The texts of the three arrays, in order; a record without the array raises
  // Poco::InvalidAccessException "attribute <key> is not set".
  std::vector<std::string> getPrivileges() const override;
  std::vector<std::string> getServiceCategories() const override;
  std::vector<std::string> getVersions() const override;
  const TextArray& getPrivilegesAttribute() const;
  const TextArray& getServiceCategoriesAttribute() const;
  TextArray getVersionsAttribute() const;

  /// Empty when the record has no description.
  std::string getDescription() const override;
  /// The typed read of "port" (its exceptions when missing or of another class).
  std::uint32_t getPort() const override;
  /// {"name": <name>,"description": <description>,"resources": {}}, made once on the first
  /// call; later changes of name or description leave it as it is.
  std::string getSpecification() const override;
  /// "id" becomes the id, "uri" "/" and the id's text.
  void updateServiceId(const Poco::UUID& id) override;
  /// Always empty: the registry knows no resources of a service.
  std::vector<std::string> getResources() const override;

  void setDescription(const std::string& description);
  void setPort(unsigned int port);
  void setPrivileges(const TextArray& privileges);
  void setPrivileges(TextArray&& privileges);
  void setServiceCategories(const TextArray& categories);
  void setServiceCategories(TextArray&& categories);
  void setVersions(const TextArray& versions);
  void setVersions(TextArray&& versions);

  /// Fills the record from one entry of the registry's JSON: "name", "description" and
  /// "port" are required, "id", "uri", "privileges", "serviceCategories" optional, "versions"
  /// always set (empty without an array). False only for an empty pointer. A value that
  /// cannot be read raises the conversion's exception and leaves the record partly filled.
  bool fromJSON(const Poco::SharedPtr<Poco::JSON::Object>& json);
  /// A new record from the JSON; null for an empty pointer, and null with the error line
  /// "Invalid JSON object for MicroServiceInfo - <what>" for an object that is no record.
  static std::unique_ptr<MicroServiceInfo> FromJson(const Poco::SharedPtr<Poco::JSON::Object>& json);

private:
  const TextArray& textArray(const std::string& key) const;

  mutable std::string m_specification;
};

}  // namespace Zuno
