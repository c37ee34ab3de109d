#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <Poco/Dynamic/Var.h>
#include <Poco/SharedPtr.h>
#include <Poco/UUID.h>

#include "JSONDataCache/DBData/Endpoint.h"
#include "JSONDataCache/DBData/aDBTableEntry.h"

namespace Zuno {
namespace DBData {

class Attribute;
class AttributeValue;
class IAttributeIndex;
class Resource;
class UUID;
class XObject;

/// The element type of a resource: attribute definitions, one value index per attribute,
/// access rules and the registry of the ids and UUIDs of its stored objects. The resource
/// owns the element and outlives it. Used on the data thread of the owning service.
class Element : public aDBTableEntry
{
public:
  using Attributes = std::map<std::string, Poco::SharedPtr<Attribute>>;
  using Indexes = std::map<std::string, Poco::SharedPtr<IAttributeIndex>>;

  explicit Element(Resource& resource);
  ~Element() override;

  Resource& getResource() const { return m_resource; }
  const std::string& getName() const { return m_name; }
  void setName(const std::string& name) { m_name = name; }
  void setName(const char* name) { m_name = name; }
  const std::vector<Endpoint>& getEndpoints() const { return m_endpoints; }
  void setEndpoints(std::vector<Endpoint> endpoints) { m_endpoints = std::move(endpoints); }

  const Attributes& getAttributes() const { return m_attributes; }
  /// Replaces the definitions and gives each a new, empty index; stored values are not
  /// indexed again. A null definition is a bug.
  void setAttributes(const Attributes& attributes);
  void setAttributes(Attributes&& attributes);
  const Indexes& getIndexes() const { return m_indexes; }

  const std::map<std::int64_t, Poco::UUID>& getXObjectIds() const { return m_idToUuid; }
  bool hasXObject(const std::int64_t& id) const;
  /// -1 when the UUID is not registered. The text form throws Poco::SyntaxException for a
  /// text that is no UUID.
  std::int64_t getXObjectId(const Poco::UUID& uuid) const;
  std::int64_t getXObjectId(const UUID& uuid) const;
  std::int64_t getXObjectId(const std::string& uuid) const;
  /// In ascending UUID order.
  std::vector<std::int64_t> getAllXObjectIds() const;
  /// False (with a warning) for an object without id or with an id or UUID registered already.
  bool addXObject(const XObject& object);
  void removeXObject(const std::int64_t& id);

  /// False when no index has the value's attribute name.
  bool updateIndex(const AttributeValue& value, const Poco::Dynamic::Var& newValue);
  bool removeFromIndex(const AttributeValue& value);

private:
  Resource& m_resource;
  std::string m_name;
  std::map<Poco::UUID, std::int64_t> m_uuidToId;
  std::map<std::int64_t, Poco::UUID> m_idToUuid;
  Attributes m_attributes;
  Indexes m_indexes;
  std::vector<Endpoint> m_endpoints;
};

}  // namespace DBData
}  // namespace Zuno
