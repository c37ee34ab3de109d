#pragma once

#include <string>
#include <vector>

#include <Poco/SharedPtr.h>
#include <Poco/URI.h>

#include "Data/AttributeContainer.h"
#include "Data/ElementBase.h"

namespace Zuno {
namespace DBData {
class AttributeValue;
class XObject;
}  // namespace DBData
namespace JSONDataCache {
class JSONDataCache;
}

namespace Service {
namespace DataAccess {

/// One stored object shown through the typed data-object interface, converted lazily: an
/// attribute is converted when it is first asked for, all of them only for getAttributes and
/// toJSON; references that are short objects ("id", "uri", "name") are completed from the
/// database only when the view is rendered. Nothing is written back to the stored object.
///
/// Threads: not synchronised, and its const operations fill the cache; used on the data thread
/// of its service only, where the database and the stored object live.
class ElementAccess : public Data::ElementBase
{
public:
  /// Service and resource as given; "uri" is "/service/resource/uuid".
  ElementAccess(const Poco::SharedPtr<DBData::XObject>& object, const std::string& service,
                const std::string& resource, JSONDataCache::JSONDataCache* cache);
  /// Service and resource from the element URI, which becomes "uri".
  ElementAccess(const Poco::SharedPtr<DBData::XObject>& object, const Poco::URI& uri,
                JSONDataCache::JSONDataCache* cache);
  /// Service and resource from the stored object's "uri" value, which must hold text.
  ElementAccess(const Poco::SharedPtr<DBData::XObject>& object, JSONDataCache::JSONDataCache* cache);
  ~ElementAccess() override;

  /// The stored object, shared with the database.
  const Poco::SharedPtr<DBData::XObject>& getBase() const { return m_object; }

  Attributes getAttributes() const override;
  Poco::SharedPtr<Data::AttributeBase> getAttribute(const std::string& name) const override;
  bool hasValue(const std::string& name) const override;
  /// The attributes converted so far.
  std::size_t size() const override;
  const Data::AttributeValueBase* getValue(const std::string& name) const override;
  std::string getName() const override;
  Poco::UUID getId() const override;
  Poco::URI getUri() const override;
  Poco::SharedPtr<Poco::JSON::Object> toJSON(int depth) const override;
  Poco::SharedPtr<Poco::JSON::Object> toJSON(const std::vector<std::string>& names) const override;

private:
  /// Raises for an empty object or a null database; then the names from the URI when asked,
  /// and "id" and "uri" into the cache.
  void cacheIdentity(const Poco::URI& uri, bool namesFromUri);
  void initialiseAttribute(const std::string& name) const;
  void initialiseAttributes() const;
  /// Converts a stored value into the cache; a value that does not convert is a bug.
  void insertConverted(const DBData::AttributeValue& value) const;
  /// Replaces short references by the stored objects they name.
  void checkAndResolveObjRef(Data::AttributeValueBase& value) const;

  Poco::SharedPtr<DBData::XObject> m_object;
  JSONDataCache::JSONDataCache* m_cache;
  mutable Data::AttributeContainer m_attributes;
};

}  // namespace DataAccess
}  // namespace Service
}  // namespace Zuno
