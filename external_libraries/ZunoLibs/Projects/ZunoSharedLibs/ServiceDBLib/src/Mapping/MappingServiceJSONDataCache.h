#pragma once

#include <cstddef>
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
/// Client writes here do not notify subscriptions. A client's text (any string in its body,
/// and any member name) is at most getMaxClientTextBytes long; a longer one refuses the whole
/// write with 400 before anything is stored, so that one client cannot fill the database, its
/// answers and the log with texts of a mebibyte.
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

  /// The longest text a client may write unless told otherwise.
  static constexpr std::size_t DEFAULT_MAX_CLIENT_TEXT_BYTES = 256;

  /// A null data handler is logged as fatal; client writes are then refused.
  MappingServiceJSONDataCache(Services& services, IServiceDataHandler* dataHandler);
  ~MappingServiceJSONDataCache() override;

  /// The longest text, in bytes, that a client's POST may carry.
  void setMaxClientTextBytes(std::size_t limit) { m_maxClientTextBytes = limit; }
  std::size_t getMaxClientTextBytes() const { return m_maxClientTextBytes; }

  using JSONDataCache::queryCache;
  using JSONDataCache::selectXObject;

  OperationResult::Enum processAttributeValues(JSONProcessingContext::Enum context, const std::string& service,
                                               const std::string& resource, DBData::XObject& object,
                                               Poco::SharedPtr<JSONExtractionMap_t> values) override;
  OperationResult::Enum processAttributeValues(JSONProcessingContext::Enum context, const std::string& service,
                                               const std::string& resource, DBData::XObject& object,
                                               JSONProcessingData& data) override;
  /// The object at expansion level -1 (only "id", "name" and "uri"), or null.
  Poco::SharedPtr<DBData::XObject> resolveObjectReferenceByDbId(const long& dbId) override;

  /// GET and HEAD: 400 for an invalid URL, 404 for a resource without access rules, 403 when
  /// its rules forbid reading; otherwise the engine's answer on the request's local port.
  virtual int queryCache(const Command::HttpRequest& request, Command::HttpResponse& response);
  /// A client's POST: creation (201 with its location), update of one element, or update of
  /// every element a query selects (reverted when one fails); see updatePOSTCacheBatch.
  virtual int updatePOSTCache(const Command::HttpRequest& request, Command::HttpResponse& response);
  /// A client's DELETE: one element, some of its attributes ("$fields"), or the elements of an
  /// "id" list; a list with any failure is not answered as a success.
  virtual int updateDELETECache(const Command::HttpRequest& request, Command::HttpResponse& response);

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

  /// Updates the objects in two phases: every object's values are applied to it and shown to
  /// the mapper cache, then each is handed to the data handler. 202 when the handler took over
  /// one, else 200; 400 or 403 on a refusal. On return objects holds those that may have
  /// changed: all after success, those up to the failing one after a refusal of the handler,
  /// none after a failure of the first phase, all after a refusal by the access rules.
  int updatePOSTCacheBatch(const std::string& service, const std::string& resource,
                           const Poco::SharedPtr<Poco::JSON::Object>& body, XObjects& objects);
  /// Deletes the element (no names) or the named attributes of it, as the handler decides:
  /// 200, 202 (taken over), 400 (refused), 404 (no such element), 500 (the store refused).
  int updateDELETECacheInternal(const std::string& service, const std::string& resource, const std::string& uuid,
                                const std::vector<std::string>& attributes);

private:
  /// The version refusal of a writing request: the fixed text, status 404.
  static int refuseVersion(Command::HttpResponse& response);
  /// The fixed success text.
  static void answerOk(Command::HttpResponse& response);
  /// A creation: inserted, then the body's values, then the handler's decision.
  int createElement(const std::string& service, const std::string& resource,
                    const Poco::SharedPtr<Poco::JSON::Object>& body, Command::HttpResponse& response);
  /// An update of the elements the request's query selects.
  int updateSelectedElements(const Command::HttpRequest& request, const Poco::SharedPtr<Poco::JSON::Object>& body);

  /// The handler's clearMapperCache, when there is a handler.
  void clearMapperCache(const std::string& service);

  IServiceDataHandler* m_dataHandler;
  std::size_t m_maxClientTextBytes = DEFAULT_MAX_CLIENT_TEXT_BYTES;
};

}  // namespace Mapping
}  // namespace Zuno
