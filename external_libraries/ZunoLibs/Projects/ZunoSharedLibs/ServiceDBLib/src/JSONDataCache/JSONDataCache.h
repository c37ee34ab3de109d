#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <Poco/Dynamic/Var.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/SharedPtr.h>

#include "Command/UrlPath.h"
#include "JSONDataCache/DBData/UUID.h"
#include "JSONDataCache/DBData/XObjectCache.h"
#include "JSONDataCache/InitialCacheData.h"
#include "Util/JSONForward.h"

namespace Zuno {
namespace Command {
class HttpResponse;
class RequestBase;
class WebSocketResponseObject;
}  // namespace Command

namespace DBData {
class AttributeValue;
class Element;
class Resource;
class Service;
class XObject;
}  // namespace DBData

namespace JSONDataCache {

/// The store and query engine of one web-interface service database: it owns the objects,
/// reads the application's schema, selects objects with their references expanded to a
/// level, and answers the queries of clients (GET, HEAD and subscription fetches) by the kind
/// of their URL, searched, sorted, paged and shaped by their criteria. Every selected object is
/// a deep copy; only the writes change the store.
///
/// A collection query copies nothing where selecting copies would change nothing and log
/// nothing (every reference resolves, every object can be written): it reads the stored objects
/// in place and writes into JSON only what it reads, the objects it searches, the members it
/// sorts by and its page. Its answer is the one the copies would give.
///
/// A query reads a resource or an element only when the access rules of the resource, or of
/// the element type, have a global rule that allows reading (403 otherwise), over HTTP and
/// for subscriptions alike. A query that names a service on another port than the service's
/// own is answered 404.
///
/// Threads: none of its own and no lock; every operation runs on the service's data thread.
/// The services map belongs to the caller and must outlive the engine.
class JSONDataCache
{
public:
  using Services = std::map<std::string, Poco::SharedPtr<DBData::Service>>;
  using XObjects = std::vector<Poco::SharedPtr<DBData::XObject>>;
  using AttributeCriteria = std::vector<std::pair<std::string, Poco::Dynamic::Var>>;
  using HTTPStatus = Poco::Net::HTTPResponse::HTTPStatus;

  explicit JSONDataCache(Services& services);
  virtual ~JSONDataCache();
  JSONDataCache(const JSONDataCache&) = delete;
  JSONDataCache& operator=(const JSONDataCache&) = delete;

  /// The engine's own random UUID, the identity of the root.
  const DBData::UUID& getUUID() const { return m_uuid; }

  // Schema lookups: shared schema objects, null, false or empty when absent; no log.
  Poco::SharedPtr<DBData::Service> selectService(const std::string& service) const;
  bool selectService(const std::string& service, DBData::Service& out) const;
  /// Appends in name order; true when out is not empty afterwards.
  bool selectServices(std::vector<Poco::SharedPtr<DBData::Service>>& out) const;
  Poco::SharedPtr<DBData::Resource> selectResource(const std::string& service, const std::string& resource) const;
  bool selectResource(const std::string& service, const std::string& resource, DBData::Resource& out, bool unused) const;
  bool selectResources(const std::string& service, std::vector<Poco::SharedPtr<DBData::Resource>>& out) const;
  Poco::SharedPtr<DBData::Element> selectElement(const std::string& service, const std::string& resource) const;
  std::string selectResourceElementName(const std::string& service, const std::string& resource) const;
  bool selectXObjectIDsOfResource(const std::string& service, const std::string& resource,
                                  std::vector<std::int64_t>& ids) const;

  // Object selections: copies with references expanded to the level; a negative level
  // keeps only "id", "name" and "uri". They may prune dangling references from the store.
  bool existsObjectWithId(std::int64_t id) const;
  Poco::SharedPtr<DBData::XObject> selectXObject(std::int64_t id, int level);
  Poco::SharedPtr<DBData::XObject> selectXObject(const std::string& uuid, int level);
  Poco::SharedPtr<DBData::XObject> selectXObject(const std::string& service, const std::string& resource,
                                                 const std::string& uuid, int level);
  bool selectXObjectByID(std::int64_t id, DBData::XObject& out, int level, bool unused);
  bool selectXObjectByUUID(const std::string& service, const std::string& resource, const std::string& uuid,
                           DBData::XObject& out, int level, bool unused);
  /// Ascending database id; true when out is not empty.
  bool selectXObjectsFromElement(const DBData::Element& element, XObjects& out, int level);
  void selectValues(DBData::XObject& object, int level);
  /// The ids of the objects that hold every given value; names without an index are
  /// ignored. False for empty criteria or an unknown resource.
  bool selectXObjectIDsWithAttributesOfValues(const std::string& service, const std::string& resource,
                                              std::vector<std::int64_t>& ids, const AttributeCriteria& criteria) const;

  // Queries: they fill the answer's body and content type and return its status; they leave
  // the answer untouched for 404 and 500. Exceptions of the selections pass to the caller.
  /// A GET or HEAD that arrived on the local port.
  virtual HTTPStatus queryCache(const Command::RequestBase& request, Command::HttpResponse& response,
                                std::uint16_t port);
  /// The data of a subscription on the port: as over HTTP, but the reserved keywords are
  /// refused (500) and the root is not served.
  virtual HTTPStatus queryCache(const Command::RequestBase& request, Command::WebSocketResponseObject& response,
                                std::uint16_t port);
  /// Not served over WebSockets: 404 with an error line.
  virtual HTTPStatus queryCacheRoot(const Command::RequestBase& request, Command::WebSocketResponseObject& response,
                                    std::uint16_t port);
  /// The list of the services on the port (all of them for port 0), filtered by the request.
  virtual HTTPStatus queryCacheRoot(const Command::RequestBase& request, Command::HttpResponse& response,
                                    std::uint16_t port);
  /// Resolves what the URL names; logs what it does not find.
  InitialCacheData queryCacheInitial(Command::UrlPath::Characteristic characteristic, const std::string& service,
                                     const std::string& resource) const;
  /// The service with its resources ("service" too unless the path ends with "/").
  template <typename Answer>
  HTTPStatus queryCacheService(const Command::RequestBase& request, const DBData::Service& service, Answer& answer);
  /// The objects of the resource the request selects, filtered into one page.
  template <typename Answer>
  HTTPStatus queryCacheResource(const Command::RequestBase& request, Answer& answer);
  /// The one object the URL names, cut to the request's fields.
  template <typename Answer>
  HTTPStatus queryCacheElement(const Command::RequestBase& request, Answer& answer);
  /// {"data": array, "status": "ok"} with "paging" when given, into root when given.
  static void constructArrayResponse(const Poco::SharedPtr<Poco::JSON::Object>& root,
                                     const Poco::SharedPtr<Poco::JSON::Array>& data,
                                     const Poco::SharedPtr<Poco::JSON::Object>& paging, Command::HttpResponse& response);
  /// {"data": object, "status": "ok"}.
  static void constructObjectResponse(const Poco::SharedPtr<Poco::JSON::Object>& data,
                                      Command::HttpResponse& response);
  /// The array as the reply's data, and its paging block when given; the root is not used.
  static void constructArrayResponse(const Poco::SharedPtr<Poco::JSON::Object>& root,
                                     const Poco::SharedPtr<Poco::JSON::Array>& data,
                                     const Poco::SharedPtr<Poco::JSON::Object>& paging,
                                     Command::WebSocketResponseObject& response);
  static void constructObjectResponse(const Poco::SharedPtr<Poco::JSON::Object>& data,
                                      Command::WebSocketResponseObject& response);

  /// The objects of the request's resource that match its searches, found through the value
  /// indexes, in ascending database id at the request's expansion level: free-text searches
  /// (each an alternative of its values) must each match some indexed value of an object, and
  /// each searched attribute must match one of its values. False (out untouched) for a URL
  /// that names no resource with element type; without searches, all objects (false when there
  /// are none).
  bool selectXObjectsByRequest(const Command::RequestBase& request, XObjects& out);
  /// 1 for a property expansion, else the request's expansion level (0 without one).
  int getExpansionLevel(const Command::RequestBase& request) const;

  // Writes: the store, the element's value indexes and its id registry stay consistent.
  /// object becomes the new object (id, UUID, default values); a non-nil UUID in it is a
  /// preset that must be free.
  bool insertXObject(const std::string& service, const std::string& resource, DBData::XObject& object);
  bool insertXObject(const std::string& service, const std::string& resource, std::string& uuid, std::int64_t& id);
  bool insertXObject(const std::string& service, const std::string& resource, std::string& uuid);
  bool deleteXObject(const std::string& uuid);
  /// Removes the service's objects and its entry in the services map; always true.
  bool deleteAllServicesWithName(const std::string& service);
  virtual bool updateServiceUUID(const std::string& service, const std::string& uuid);
  /// Writes the value (converted in place) into the stored object and the index; an empty
  /// value clears only when removal is allowed. References are stored as UUID texts.
  bool updateCacheAttributeValueById(DBData::AttributeValue& value, bool removalAllowed);
  /// The same for an array value, whose shared elements are converted in place.
  bool updateCacheArrayAttributeValueById(const DBData::AttributeValue& value, bool removalAllowed);
  /// A selection pruned dangling references from the store: what was derived from the data
  /// before is no longer valid, although the selection was a read.
  virtual void prunedDanglingReferences() {}

private:
  /// Both kinds of query; they differ in the reserved keywords and the root.
  template <typename Answer>
  HTTPStatus answerQuery(const Command::RequestBase& request, Answer& answer, std::uint16_t port);
  /// The identity or specification a reserved keyword names.
  HTTPStatus answerReservedKeyword(const InitialCacheData& target, Command::HttpResponse& response) const;
  HTTPStatus answerReservedKeyword(const InitialCacheData& target, Command::WebSocketResponseObject& response) const;
  /// The answer of a resolved service, resource or element after the port and access checks.
  template <typename Answer>
  HTTPStatus queryTarget(const Command::RequestBase& request, const InitialCacheData& target, Answer& answer,
                         std::uint16_t port);
  /// A copy of the stored object of that id or UUID text, expanded to the level.
  template <typename Key>
  Poco::SharedPtr<DBData::XObject> selectStored(const Key& key, const char* keyWord, int level);
  /// The ids of the objects the request selects (see selectXObjectsByRequest), ascending;
  /// searched tells whether it had searches. False for a URL that names no resource with
  /// element type.
  bool selectXObjectIdsByRequest(const Command::RequestBase& request, std::vector<std::int64_t>& ids,
                                 bool& searched) const;
  /// Copies of the objects of those ids at the level; an id without object is logged and left
  /// out.
  XObjects selectXObjectsByIds(const std::vector<std::int64_t>& ids, int level);
  /// The stored objects of those ids themselves, when selecting their copies at the level would
  /// find each of them with values, resolve every reference and change nothing, and writing
  /// them would meet no corrupt "id"; false otherwise (out then holds a part).
  bool selectStoredInPlace(const std::vector<std::int64_t>& ids, int level, XObjects& out) const;
  bool isPlainSelection(const DBData::XObject& object, int level) const;
  bool isPlainReference(const Poco::Dynamic::Var& reference, int level) const;
  /// Whether the written "id" value is the object's UUID.
  static bool isIntactIdentity(const DBData::AttributeValue& identity, const DBData::XObject& object);

  DBData::XObjectCache m_cache;
  Services& m_services;
  DBData::UUID m_uuid;
};

}  // namespace JSONDataCache
}  // namespace Zuno
