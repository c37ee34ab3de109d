// The POST half of the mapping database: creation, update of one element, update of the
// elements a query selects.

#include "Mapping/MappingServiceJSONDataCache.h"

#include <typeinfo>

#include <Poco/Bugcheck.h>
#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPServerRequest.h>

#include "Command/HttpRequest.h"
#include "Command/HttpResponse.h"
#include "Command/Query/QueryFilterJSON.h"
#include "Command/StatusObject.h"
#include "Data/XObjectBase.h"
#include "Http/Header.h"
#include "JSONDataCache/DBData/Endpoint.h"
#include "JSONDataCache/DBData/Resource.h"
#include "JSONDataCache/DBData/Service.h"
#include "JSONDataCache/DBData/XObject.h"
#include "JSONDataCache/DBDataToJSONTransformator.h"
#include "Logging/Log.h"
#include "Mapping/IServiceDataHandler.h"
#include "Util/JSONTools.h"
#include "VersionCheck.h"

namespace Zuno {
namespace Mapping {

using Command::UrlPath;
using DBData::XObject;

namespace {

// The status of a write the access rules refuse.
int postDeniedStatus(bool missingRequired)
{
  // A missing required attribute is the client's error (400); any other refusal is 403.
  return missingRequired ? Poco::Net::HTTPResponse::HTTP_BAD_REQUEST : Poco::Net::HTTPResponse::HTTP_FORBIDDEN;
}

// The answer to a creation the access rules refuse.
Poco::SharedPtr<Poco::JSON::Object> makePostDeniedAnswer(bool missingRequired, bool forbidden, int& status)
{
  // The status out-parameter is set from the same rule as postDeniedStatus. The message prefers
  // "missing" over "forbidden" over the general refusal.
  status = postDeniedStatus(missingRequired);
  const char* message = missingRequired ? "POST is invalid (missing attribute)"
                        : forbidden     ? "POST is not allowed (forbidden attribute)"
                                        : "POST is not allowed on this resource";
  return Command::StatusObject(status, message).getObject();
}

// The body as a JSON object; null for none, for malformed text and for JSON that is no object.
Poco::SharedPtr<Poco::JSON::Object> parseBody(const Command::HttpRequest& request)
{
  Poco::SharedPtr<Poco::JSON::Object> body;
  // No message gives a null body, which the caller answers with 400.
  if (!request.hasMessage())
  {
    return body;
  }
  try
  {
    // A failed parse and a bad cast both end in a null pointer; other exceptions propagate to the
    // caller.
    if (!Util::JSONTools::parseJSONString(request.getMessage(), body))
    {
      body.reset();
    }
  }
  catch (const Poco::BadCastException&)
  {
    body.reset();
  }
  return body;
}

// The member that holds a text (or is a name) longer than limit bytes, at any depth, in name;
// false when there is none.
bool holdsLongerText(const Poco::Dynamic::Var& value, const std::string& member, std::size_t limit, std::string& name)
{
  // Walks strings, objects and arrays; numbers, booleans and null never match. Sizes are byte
  // counts, and the walk stops at the first hit. With limit 4, {"a":"hello"} sets name to "a",
  // while {"abcde":1} sets name to "abcde" itself.
  if (value.isString())
  {
    if (value.extract<std::string>().size() <= limit)
    {
      return false;
    }
    name = member;
    return true;
  }
  if (value.type() == typeid(Poco::JSON::Object::Ptr))
  {
    for (const auto& inner : *value.extract<Poco::JSON::Object::Ptr>())
    {
      // A member name is checked before its value is descended into.
      if (inner.first.size() > limit)
      {
        name = inner.first;
        return true;
      }
      if (holdsLongerText(inner.second, inner.first, limit, name))
      {
        return true;
      }
    }
    return false;
  }
  if (value.type() == typeid(Poco::JSON::Array::Ptr))
  {
    for (const auto& element : *value.extract<Poco::JSON::Array::Ptr>())
    {
      // Array elements carry the name of the member that holds the array, so a long string inside
      // a list is reported under that member.
      if (holdsLongerText(element, member, limit, name))
      {
        return true;
      }
    }
  }
  return false;
}

std::string idOf(const Poco::JSON::Object& element)
{
  // Returns an empty string when the element has no id member; any present id is converted to
  // text.
  return element.has(Data::XObjectBase::KEY_ID) ? element.get(Data::XObjectBase::KEY_ID).convert<std::string>()
                                                : std::string();
}

// For every key of the body, the element's current member of that key (empty when it has none).
Poco::SharedPtr<Poco::JSON::Object> backupOf(const Poco::JSON::Object& element, const Poco::JSON::Object& body)
{
  // Keys of the body that the element lacks are backed up as empty values, so a revert writes an
  // empty value for them too.
  Poco::SharedPtr<Poco::JSON::Object> backup(new Poco::JSON::Object());
  for (const auto& member : body)
  {
    backup->set(member.first, element.has(member.first) ? element.get(member.first) : Poco::Dynamic::Var());
  }
  return backup;
}

}  // namespace

int MappingServiceJSONDataCache::refuseVersion(Command::HttpResponse& response)
{
  // A version mismatch is answered with 404 and a plain-text body.
  response.setDataFromText(Service::VersionCheck::msgVersionNotImplemented, "text/plain");
  return Poco::Net::HTTPResponse::HTTP_NOT_FOUND;
}

void MappingServiceJSONDataCache::answerOk(Command::HttpResponse& response)
{
  response.setDataFromText(DBData::XObjectCache::STATUS_OK_TEXT, Command::HttpResponse::CONTENT_TYPE_JSON);
}

int MappingServiceJSONDataCache::updatePOSTCache(const Command::HttpRequest& request, Command::HttpResponse& response)
{
  const Poco::Net::HTTPServerRequest& server = request.getHttpRequest();
  // Anything other than POST arriving here is treated as a server-side routing error (500), not a
  // client error.
  if (server.getMethod() != Poco::Net::HTTPRequest::HTTP_POST)
  {
    ZUNO_LOG_ERROR << "Invalid processing routine for request of type " << server.getMethod() << '\n';
    return Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR;
  }
  const UrlPath& url = request.getUrlPath();
  const std::string& service = url.getService();
  const std::string& resource = url.getResource();
  // Unlike DELETE, a service-level POST is refused before the lookup, so even an unknown service
  // gets 403.
  switch (url.getCharacteristic())
  {
  case UrlPath::INVALID:
    return Poco::Net::HTTPResponse::HTTP_BAD_REQUEST;
  case UrlPath::ROOT:
    ZUNO_LOG_ERROR << "POST on / denied" << '\n';
    return Poco::Net::HTTPResponse::HTTP_FORBIDDEN;
  case UrlPath::SERVICE:
    ZUNO_LOG_ERROR << "POST on /" << Logging::clientText(service) << " denied" << '\n';
    return Poco::Net::HTTPResponse::HTTP_FORBIDDEN;
  case UrlPath::ROOT_ID:
    ZUNO_LOG_WARNING << "Failed to process POST" << '\n';
    return Poco::Net::HTTPResponse::HTTP_BAD_REQUEST;
  default:
    break;
  }
  const std::string loggedUri = Logging::clientText(request.getUri().toString());
  ZUNO_LOG_DEBUG << "POST on " << loggedUri << '\n';

  const auto initial = queryCacheInitial(url.getCharacteristic(), service, resource);
  if (initial.characteristic == UrlPath::INVALID)
  {
    return Poco::Net::HTTPResponse::HTTP_NOT_FOUND;
  }
  const auto port = server.serverAddress().port();
  // The port is checked before the version here, so a wrong port on a known service always gives
  // 404.
  if (initial.service->getPort() != port)
  {
    ZUNO_LOG_ERROR << "POST on " << loggedUri << " using the wrong port " << port << '\n';
    return Poco::Net::HTTPResponse::HTTP_NOT_FOUND;
  }
  if (!Service::VersionCheck::acceptedVersionMatches(server, initial.service->getVersions()))
  {
    return refuseVersion(response);
  }
  const Poco::SharedPtr<Poco::JSON::Object> body = parseBody(request);
  if (body.isNull())
  {
    ZUNO_LOG_ERROR << "POST body invalid" << '\n';
    ZUNO_LOG_DEBUG << "POST body:\t" << Net::Header::loggableJsonText(request.getMessage()) << '\n';
    return Poco::Net::HTTPResponse::HTTP_BAD_REQUEST;
  }
  std::string longText;
  // Every string and member name at any depth is held to m_maxClientTextBytes before anything is
  // written. A longer one rejects the whole POST with 400, and the limit is named in the answer.
  if (holdsLongerText(Poco::Dynamic::Var(body), "", m_maxClientTextBytes, longText))
  {
    // The name may be that long text itself.
    const std::size_t shown = 64;
    ZUNO_LOG_ERROR << "POST refused: a text of \"" << longText.substr(0, shown) << (longText.size() > shown ? "..." : "")
                   << "\" is longer than " << m_maxClientTextBytes << " bytes" << '\n';
    response.setDataFromObject(
      Command::StatusObject(Poco::Net::HTTPResponse::HTTP_BAD_REQUEST,
                            "POST is invalid (text longer than " + std::to_string(m_maxClientTextBytes) + " bytes)")
        .getObject());
    return Poco::Net::HTTPResponse::HTTP_BAD_REQUEST;
  }
  // The full body is logged only after it has passed the length check.
  ZUNO_LOG_TRACE << "POST body:\t" << Net::Header::loggableJsonText(request.getMessage()) << '\n';

  if (url.getCharacteristic() == UrlPath::ELEMENT)
  {
    Poco::SharedPtr<XObject> object(new XObject());
    // A missing element is answered with 403 here, not 404 as in DELETE.
    if (!selectXObjectByUUID(service, resource, url.getElement(), *object, 0, false))
    {
      ZUNO_LOG_ERROR << "No attribute values found." << '\n';
      return Poco::Net::HTTPResponse::HTTP_FORBIDDEN;
    }
    clearMapperCache(service);
    XObjects objects{object};
    const int status = updatePOSTCacheBatch(service, resource, body, objects);
    // The OK body is set for any status below 400. The batch update returns 200 or 202 on success,
    // or 400 or 403 on failure.
    if (status < Poco::Net::HTTPResponse::HTTP_BAD_REQUEST)
    {
      answerOk(response);
    }
    return status;
  }
  if (url.getCharacteristic() == UrlPath::RESOURCE)
  {
    // A resource POST without query parameters creates an element; with any query parameter it
    // updates the elements the query selects.
    if (url.getQueryParameters().empty())
    {
      if (initial.resource.isNull())
      {
        ZUNO_LOG_ERROR << "Resource information could not be loaded" << '\n';
        return Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR;
      }
      bool missingRequired = false;
      bool forbidden = false;
      // Creation is judged against the resource's endpoints. The answer is a JSON status object
      // whose code depends on whether a required attribute was missing.
      if (!DBData::Endpoint::checkPostAllowed(initial.resource->getEndpoints(), *body, missingRequired, forbidden))
      {
        ZUNO_LOG_WARNING << "updatePOSTCache on resource: access denied by endpoints" << '\n';
        int status = 0;
        response.setDataFromObject(makePostDeniedAnswer(missingRequired, forbidden, status));
        return status;
      }
      return createElement(service, resource, body, response);
    }
    const int status = updateSelectedElements(request, body);
    if (status < Poco::Net::HTTPResponse::HTTP_BAD_REQUEST)
    {
      answerOk(response);
    }
    return status;
  }
  ZUNO_LOG_WARNING << "Failed to process POST" << '\n';
  return Poco::Net::HTTPResponse::HTTP_BAD_REQUEST;
}

int MappingServiceJSONDataCache::createElement(const std::string& service, const std::string& resource,
                                               const Poco::SharedPtr<Poco::JSON::Object>& body,
                                               Command::HttpResponse& response)
{
  // An empty element is inserted first to obtain its UUID. Every later failure removes it again
  // through removeCreated, and a failure of that removal is reported as an unexpected state.
  clearMapperCache(service);
  XObject object;
  if (!JSONDataCache::insertXObject(service, resource, object))
  {
    return Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR;
  }
  const std::string uuid = object.getUUID();
  const auto removeCreated = [this, &uuid] {
    ZUNO_LOG_ERROR << "Failed to initialise newly created XObject. Incomplete XObject will be removed." << '\n';
    if (!deleteXObject(uuid))
    {
      Poco::Bugcheck::unexpected(__FILE__, __LINE__);
    }
  };

  // Stays ErrorOnUpdate, which is answered with 400, unless processing assigns another result.
  OperationResult::Enum result = OperationResult::ErrorOnUpdate;
  try
  {
    JSONProcessingData data;
    data.jsonObject = body.get();
    result = processJSONValues(JSONProcessingContext::InputUserToDB, service, resource, object, data);
    if (result == OperationResult::ObjectUnchanged && data.extractionMap.isNull())
    {
      // A body that sets nothing (or only the defaults) still creates an element, and the
      // data handler still decides on it.
      result = processAttributeValues(JSONProcessingContext::InputUserToDB, service, resource, object, data);
    }
  }
  catch (...)
  {
    removeCreated();
    throw;
  }

  // Both an applied update and a handler takeover count as created: 201, the OK body and the new
  // element's location.
  if (result == OperationResult::ObjectUpdated || result == OperationResult::ObjectProcessed)
  {
    answerOk(response);
    response.location = getLocation(service, resource, uuid);
    return Poco::Net::HTTPResponse::HTTP_CREATED;
  }
  int status = Poco::Net::HTTPResponse::HTTP_BAD_REQUEST;
  // ObjectUnchanged even after the fallback is answered with 500; every other result is answered
  // with 400. The created element is removed in both cases.
  if (result == OperationResult::ObjectUnchanged)
  {
    ZUNO_LOG_WARNING << "Unexpected result form processJSONValues : " << result << '\n';
    status = Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR;
  }
  removeCreated();
  return status;
}

int MappingServiceJSONDataCache::updateSelectedElements(const Command::HttpRequest& request,
                                                        const Poco::SharedPtr<Poco::JSON::Object>& body)
{
  const std::string& service = request.getUrlPath().getService();
  const std::string& resource = request.getUrlPath().getResource();
  XObjects selected;
  // A failed selection and an empty one both answer 404 before anything is written.
  if (!selectXObjectsByRequest(request, selected) || selected.empty())
  {
    ZUNO_LOG_WARNING << "Failed to select elements of resource \"/" << service << "/" << resource << '\n';
    return Poco::Net::HTTPResponse::HTTP_NOT_FOUND;
  }
  Poco::JSON::Array rendered;
  Poco::JSON::Array filtered;
  try
  {
    // The rendering keeps the order of selected; the backup loop relies on rendered[i] being the
    // JSON of selected[i].
    if (!::Zuno::JSONDataCache::DBDataToJSONTransformator::transformXObjectsToJSONArray(selected, rendered, 0))
    {
      ZUNO_LOG_ERROR << "Failed to transform xobject collection to json array" << '\n';
      return Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR;
    }
    // A write goes to every element the query selects: no default page cuts the selection.
    Poco::SharedPtr<Poco::JSON::Object> paging;
    Command::QueryFilterJSON::filterJSONArrayByQuery(rendered, request, filtered, paging,
                                                     Command::QueryFilterJSON::WITHOUT_DEFAULT_PAGING);
  }
  catch (const Poco::Exception& e)
  {
    ZUNO_LOG_ERROR << "Caught exception while transforming xobjects to json: " << e.displayText() << '\n';
    return Poco::Net::HTTPResponse::HTTP_INTERNAL_SERVER_ERROR;
  }

  // The backups hold the stored values, not the filtered ones, which $fields may have cut.
  XObjects matched;
  std::vector<Poco::SharedPtr<Poco::JSON::Object>> backups;
  // An element is updated only when some filtered entry carries its UUID. If none match, matched
  // stays empty and updatePOSTCacheBatch answers 400.
  for (std::size_t i = 0; i < selected.size(); ++i)
  {
    const std::string& uuid = selected[i]->getUUID();
    for (const auto& element : filtered)
    {
      const Poco::JSON::Object* object = Util::JSONTools::extractJsonObject(element);
      if (object == nullptr)
      {
        // Every filtered entry must be a JSON object; anything else is treated as an internal
        // inconsistency.
        poco_bugcheck();
      }
      if (idOf(*object) == uuid)
      {
        backups.push_back(backupOf(*rendered.getObject(static_cast<unsigned>(i)), *body));
        matched.push_back(selected[i]);
      }
    }
  }

  clearMapperCache(service);
  const int status = updatePOSTCacheBatch(service, resource, body, matched);
  if (status < Poco::Net::HTTPResponse::HTTP_BAD_REQUEST)
  {
    return status;
  }
  clearMapperCache(service);
  // updatePOSTCacheBatch truncates matched on failure, so only elements it reached are restored.
  // With 5 matched and a failure at index 2 of its second phase, matched is cut to 3 and backups 0
  // to 2 are applied. A phase-one failure clears matched, so nothing is reverted; an endpoint
  // refusal leaves matched whole, so all are reverted.
  for (std::size_t i = 0; i < matched.size() && i < backups.size(); ++i)
  {
    XObjects single{matched[i]};
    const int reverted = updatePOSTCacheBatch(service, resource, backups[i], single);
    // A failed restore is only logged; the original failure status is still returned.
    if (reverted >= Poco::Net::HTTPResponse::HTTP_BAD_REQUEST)
    {
      ZUNO_LOG_ERROR << "Failed to apply backup to revert previous change for XObject " << matched[i]->getUUID()
                     << '\n';
    }
    else if (reverted >= Poco::Net::HTTPResponse::HTTP_MULTIPLE_CHOICES)
    {
      ZUNO_LOG_WARNING << "Failed to apply backup to revert previous change for XObject " << matched[i]->getUUID()
                       << '\n';
    }
  }
  return status;
}

// Two passes over the objects. The first checks endpoints and prepares each object's data into the
// mapper cache. The second applies the prepared data through the mapper. The body must outlive
// data, which keeps only a raw pointer to it. On failure, objects is shortened to the ones the
// failing pass had reached.
int MappingServiceJSONDataCache::updatePOSTCacheBatch(const std::string& service, const std::string& resource,
                                                      const Poco::SharedPtr<Poco::JSON::Object>& body,
                                                      XObjects& objects)
{
  std::vector<JSONProcessingData> data(objects.size());
  int status = Poco::Net::HTTPResponse::HTTP_ACCEPTED;
  for (std::size_t i = 0; i < objects.size(); ++i)
  {
    std::vector<DBData::Endpoint> endpoints;
    // The endpoints are fetched again for every object with the same arguments; a failure ends the
    // first pass with 403.
    if (!getElementEndpoints(service, resource, endpoints))
    {
      ZUNO_LOG_ERROR << "No endpoints found." << '\n';
      status = Poco::Net::HTTPResponse::HTTP_FORBIDDEN;
      break;
    }
    bool missingRequired = false;
    bool forbidden = false;
    if (!DBData::Endpoint::checkPostAllowed(endpoints, *body, missingRequired, forbidden))
    {
      ZUNO_LOG_WARNING << "updatePOSTCache on resource: access denied by endpoints" << '\n';
      // This refusal returns at once without clearing objects, unlike the other first-pass
      // failures.
      return postDeniedStatus(missingRequired);
    }
    data[i].jsonObject = body.get();
    const OperationResult::Enum shown =
      processJSONValues(JSONProcessingContext::InputUserToMapperCache, service, resource, *objects[i], data[i]);
    if (shown == OperationResult::ErrorOnUpdate || shown == OperationResult::ServiceErrorOnUpdate)
    {
      status = Poco::Net::HTTPResponse::HTTP_BAD_REQUEST;
      break;
    }
  }
  // Any first-pass failure empties objects and returns 403 or 400 before the mapper is touched.
  if (status != Poco::Net::HTTPResponse::HTTP_ACCEPTED)
  {
    objects.clear();
    return status;
  }

  // Starts at 400 so that an empty list ends as 400. Updated or unchanged raises it to 200 unless
  // it is already 202, and any processed result makes it 202. For results updated, processed,
  // unchanged the answer is 202.
  status = Poco::Net::HTTPResponse::HTTP_BAD_REQUEST;
  for (std::size_t i = 0; i < objects.size(); ++i)
  {
    const OperationResult::Enum result = processAttributeValuesInputUserToMapper(
      JSONProcessingContext::InputUserToMapper, service, resource, *objects[i], data[i]);
    switch (result)
    {
    case OperationResult::ObjectUpdated:
    case OperationResult::ObjectUnchanged:
      if (status != Poco::Net::HTTPResponse::HTTP_ACCEPTED)
      {
        status = Poco::Net::HTTPResponse::HTTP_OK;
      }
      break;
    case OperationResult::ObjectProcessed:
      status = Poco::Net::HTTPResponse::HTTP_ACCEPTED;
      break;
    default:
      // Keeps the objects up to and including the failing one and answers 400; later objects stay
      // untouched.
      objects.resize(i + 1);
      return Poco::Net::HTTPResponse::HTTP_BAD_REQUEST;
    }
  }
  return status;
}

}  // namespace Mapping
}  // namespace Zuno
