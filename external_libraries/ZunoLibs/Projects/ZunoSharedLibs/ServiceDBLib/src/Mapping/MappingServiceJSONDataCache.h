#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <Poco/SharedPtr.h>

#include "DataLayer/JSONInputProcessor.h"
#include "JSONDataCache/JSONDataCache.h"
#include "Mapping/OperationResult.h"
#include "Mapping/ProcessingData.h"

namespace Poco {
namespace JSON {
class Object;
}
}  // namespace Poco

namespace Zuno {
namespace Command {
class HttpRequest;
class HttpResponse;
}  // namespace Command
namespace DBData {
class Endpoint;
}

namespace Mapping {

class IServiceDataHandler;

/// The database of a web-interface service whose client writes the application decides: the
/// engine, plus the JSON body input, plus the application's data handler. GET and HEAD pass
/// its access check; every client POST and DELETE is checked (port, API version, access
/// rules), applied to a working copy and shown to the data handler, whose result decides the
/// answer. Values the handler accepts it writes itself through the application's object API;
/// the database stores only a client-created object's values and posted object references.
/// Client writes here do not notify subscriptions.
///
/// The processing contexts route the values a JSON run collected: InputUserToMapper to the
/// handler as an update, InputUserToDB into the store and then to the handler as a creation,
/// InputIPC into the store, InputUserToMapperCache to the handler's mapper cache only.
///
/// Threads: none of its own and no lock; every operation runs on the service's data thread,
/// and the data handler is called there. The handler is not owned and must outlive the cache.
class MappingServiceJSONDataCache : public JSONDataCache::JSONDataCache, public DataLayer::JSONInputProcessor
{
public:
  using JSONExtractionMap_t = DataLayer::JSONExtractionMap_t;
  using JSONProcessingContext = DataLayer::JSONProcessingContext;
  using JSONProcessingData = DataLayer::JSONProcessingData;

  /// A null data handler is logged as fatal; client writes are then refused.
  MappingServiceJSONDataCache(Services& services, IServiceDataHandler* dataHandler);
  ~MappingServiceJSONDataCache() override;

  using JSONDataCache::selectXObject;

  OperationResult::Enum processAttributeValues(JSONProcessingContext::Enum context, const std::string& service,
                                               const std::string& resource, DBData::XObject& object,
                                               Poco::SharedPtr<JSONExtractionMap_t> values) override;
  OperationResult::Enum processAttributeValues(JSONProcessingContext::Enum context, const std::string& service,
                                               const std::string& resource, DBData::XObject& object,
                                               JSONProcessingData& data) override;
  /// The object at expansion level -1 (only "id", "name" and "uri"), or null.
  Poco::SharedPtr<DBData::XObject> resolveObjectReferenceByDbId(const long& dbId) override;

  // The routes of the processing contexts.
  OperationResult::Enum processAttributeValuesInputUserToMapper(JSONProcessingContext::Enum context,
                                                                const std::string& service,
                                                                const std::string& resource, DBData::XObject& object,
                                                                JSONProcessingData& data);
  OperationResult::Enum processAttributeValuesInputUserToDB(JSONProcessingContext::Enum context,
                                                            const std::string& service, const std::string& resource,
                                                            DBData::XObject& object, JSONProcessingData& data);
  OperationResult::Enum processAttributeValuesInputIPC(JSONProcessingContext::Enum context,
                                                       const std::string& service, const std::string& resource,
                                                       DBData::XObject& object, JSONProcessingData& data);

  /// The run's values as typed attributes; values without content are left out. A value that
  /// does not convert raises Poco::DataException, an invalid one Poco::NullPointerException.
  ProcessingData convertProcessingData(const JSONProcessingData& data, const long& dbId);
  /// Writes the values into the store, stopping at the first refused one; ObjectUnchanged for
  /// none, ObjectUpdated when all are written.
  OperationResult::Enum writeValuesToDB(const std::string& service, const std::string& resource,
                                        const std::string& uuid, Poco::SharedPtr<JSONExtractionMap_t> values);
  /// Stores the object references among the run's values (the handler maps the others).
  bool storePostedObjectRefs(const std::string& service, const std::string& resource, DBData::XObject& object,
                             JSONProcessingData& data);
  /// "/service/resource/uuid", without API prefix.
  static std::string getLocation(const std::string& service, const std::string& resource, const std::string& uuid);

  /// The access rules of the resource's element type, of the resource, or of the element type
  /// when element is not empty; true when there is at least one.
  bool getElementEndpoints(const std::string& service, const std::string& resource,
                           std::vector<DBData::Endpoint>& out) const;
  bool getResourceEndpoints(const std::string& service, const std::string& resource,
                            std::vector<DBData::Endpoint>& out) const;
  bool queryCacheEndpoints(const std::string& service, const std::string& resource,
                           std::vector<DBData::Endpoint>& out, const std::string& element) const;

  /// The object at level 0: ObjectUnchanged when found.
  OperationResult::Enum selectXObject(long dbId, DBData::XObject& out);
  /// The object at level 0: ObjectUpdated when found. Both forms check nothing more.
  OperationResult::Enum selectXObjectWithConstraints(const std::string& service, const std::string& resource,
                                                     long dbId, DBData::XObject& out);
  OperationResult::Enum selectXObjectWithoutConstraints(const std::string& service, const std::string& resource,
                                                        long dbId, DBData::XObject& out);
  /// The engine's insertion: ObjectCreated.
  OperationResult::Enum insertXObject(const std::string& service, const std::string& resource,
                                      DBData::XObject& object);
  /// Inserts and applies json; an object the values fail on is removed again.
  OperationResult::Enum insertCacheXObjectWithJSON(JSONProcessingContext::Enum context, const std::string& service,
                                                   const std::string& resource, DBData::XObject& object,
                                                   const Poco::JSON::Object& json);
  /// Selects the object by its UUID into object and applies json.
  OperationResult::Enum updateCacheXObjectWithJSON(JSONProcessingContext::Enum context, const std::string& service,
                                                   const std::string& resource, DBData::XObject& object,
                                                   Poco::SharedPtr<Poco::JSON::Object> json);
  /// Appends the objects (level 0) that hold every value of the criteria, or all objects of
  /// the resource without criteria.
  bool getXObjectsWithAttributesOfValues(const std::string& service, const std::string& resource, XObjects& out,
                                         const AttributeCriteria& criteria);
  bool getXObjectsWithAttributesOfValues(const std::string& service, const std::string& resource, XObjects& out);

private:
  /// The handler's clearMapperCache, when there is a handler.
  void clearMapperCache(const std::string& service);

  IServiceDataHandler* m_dataHandler;
};

}  // namespace Mapping
}  // namespace Zuno
