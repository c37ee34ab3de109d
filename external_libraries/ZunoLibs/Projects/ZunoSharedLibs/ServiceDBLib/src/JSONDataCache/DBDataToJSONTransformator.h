#pragma once

#include <functional>
#include <string>
#include <vector>

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/SharedPtr.h>

#include "JSONDataCache/DBData/AttributeType.h"

namespace Zuno {
namespace DBData {
class Service;
class XObject;
}  // namespace DBData

/// "id", "uri" or "name": the members an object shows even beyond its expansion level.
bool isXObjAttribute(const std::string& name);

namespace JSONDataCache {

/// Renders the database as the JSON bodies of its answers: the service list, a service
/// answer and objects with references expanded to a level. Stateless; called on the data
/// thread of the service whose database it reads. Written objects list their members in
/// ascending key order.
class DBDataToJSONTransformator
{
public:
  using Services = std::vector<Poco::SharedPtr<DBData::Service>>;
  using XObjects = std::vector<Poco::SharedPtr<DBData::XObject>>;

  /// "status" and "data" with one entry per service; a null answer or service raises
  /// Poco::NullPointerException.
  static bool transformServicesToJSONObject(const Services& services, Poco::JSON::Object::Ptr answer,
                                            const std::string& prefix);
  /// "status", "timestamp", "data" with the resources and, when asked, "service".
  static bool transformToServiceQueryAnswer(const DBData::Service& service, Poco::JSON::Object::Ptr answer,
                                            bool withService, const std::string& prefix);
  /// False, with the target emptied, as soon as one object cannot be written.
  static bool transformXObjectsToJSONArray(const XObjects& objects, Poco::JSON::Array& target, int level);
  /// False for an object without values; an "id" that is not the object's UUID raises
  /// Poco::BugcheckException. References hold the objects they name, as a selection leaves them.
  static bool transformXObjectToJSONObject(const DBData::XObject& object, Poco::JSON::Object& target, int level);

  /// The stored object a reference's UUID text names; null when there is none.
  using StoredObjectLookup = std::function<const DBData::XObject*(const std::string& uuid)>;
  /// The same, written straight from a stored object, whose references hold UUID texts that
  /// lookup resolves: what transformXObjectToJSONObject writes of the object's selected copy
  /// at that level, where every reference resolves (one that does not is left out here, which
  /// a selection would also prune from the store). With names, only the values of those names
  /// are written, and "id".
  static bool transformStoredXObjectToJSONObject(const DBData::XObject& object, Poco::JSON::Object& target, int level,
                                                 const StoredObjectLookup& lookup,
                                                 const std::vector<std::string>* names = nullptr);
};

}  // namespace JSONDataCache
}  // namespace Zuno
