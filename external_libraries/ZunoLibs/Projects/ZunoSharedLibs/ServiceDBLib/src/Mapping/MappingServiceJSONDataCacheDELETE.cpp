// The DELETE half of the mapping database: one element, some of its attributes, or the
// elements of an id list.

#include "Mapping/MappingServiceJSONDataCache.h"

#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPServerRequest.h>

#include "Command/HttpRequest.h"
#include "Command/HttpResponse.h"
#include "Command/Query/AnyValueSearch.h"
#include "Command/Query/AttributeValueSearch.h"
#include "Command/Query/FilterField.h"
#include "Command/Query/FilterParameter.h"
#include "Command/ResponseObject.h"
#include "Data/XObjectBase.h"
#include "DataAccess/ElementAccess.h"
#include "JSONDataCache/DBData/Attribute.h"
#include "JSONDataCache/DBData/AttributeValue.h"
#include "JSONDataCache/DBData/Element.h"
#include "JSONDataCache/DBData/Endpoint.h"
#include "JSONDataCache/DBData/Service.h"
#include "JSONDataCache/DBData/XObject.h"
#include "Logging/Log.h"
#include "Mapping/IServiceDataHandler.h"
#include "VersionCheck.h"

namespace Zuno {
namespace Mapping {

using Command::UrlPath;
using DBData::XObject;
using ElementView = Service::DataAccess::ElementAccess;
using Status = Poco::Net::HTTPResponse;

namespace {

// Puts a 400 status object with the message into the response and returns 400, so callers can
// answer and return in one statement.
int answerError(Command::HttpResponse& response, const std::string& message)
{
  response.setDataFromObject(Command::ResponseObject(Status::HTTP_BAD_REQUEST, message));
  return Status::HTTP_BAD_REQUEST;
}

// Logs the refusal and answers 400 with the fixed text "invalid query parameter".
int refuseQuery(Command::HttpResponse& response)
{
  ZUNO_LOG_ERROR << "DELETE denied - invalid query parameter" << '\n';
  return answerError(response, "invalid query parameter");
}

// Only 200 and 202 count as success here, so any other status from a single delete, 201 or 204
// included, is treated as a failure by the batch loop.
bool isSuccess(int status)
{
  return status == Status::HTTP_OK || status == Status::HTTP_ACCEPTED;
}

// The UUIDs of a resource DELETE: its one criterion, "id" with a list of values; empty when the
// query asks for anything else.
std::vector<std::string> idList(const Command::HttpRequest& request)
{
  std::vector<Poco::SharedPtr<Command::AttributeValueSearch>> attributes;
  std::vector<Poco::SharedPtr<Command::AnyValueSearch>> freeTexts;
  Command::RequestBase::extractCriteria(attributes, request.getSearchCriteria());
  Command::RequestBase::extractCriteria(freeTexts, request.getSearchCriteria());
  // Any render criterion, any free-text criterion, zero or more than one attribute criterion, a
  // null criterion, or one on an attribute other than the id key makes the list empty, which the
  // caller turns into a 400.
  if (request.hasRenderCriteria() || !freeTexts.empty() || attributes.size() != 1 || attributes[0].isNull() ||
      attributes[0]->getAttributeName() != Data::XObjectBase::KEY_ID)
  {
    return {};
  }
  // The values are returned as given: duplicates are not removed, so a UUID listed twice is
  // processed twice.
  return attributes[0]->getSearchValues();
}

}  // namespace

int MappingServiceJSONDataCache::updateDELETECache(const Command::HttpRequest& request,
                                                   Command::HttpResponse& response)
{
  const UrlPath& url = request.getUrlPath();
  const std::string& service = url.getService();
  const std::string& resource = url.getResource();
  // These three shapes are refused before any cache lookup, so they never reach the version or
  // port checks.
  switch (url.getCharacteristic())
  {
  case UrlPath::INVALID:
    return Status::HTTP_BAD_REQUEST;
  case UrlPath::ROOT:
    ZUNO_LOG_ERROR << "DELETE on / denied" << '\n';
    return Status::HTTP_FORBIDDEN;
  case UrlPath::ROOT_ID:
    ZUNO_LOG_WARNING << "Failed to process DELETE" << '\n';
    return Status::HTTP_BAD_REQUEST;
  default:
    break;
  }
  // An INVALID characteristic from the lookup means the service or resource is unknown, which is
  // answered with 404.
  const auto initial = queryCacheInitial(url.getCharacteristic(), service, resource);
  if (initial.characteristic == UrlPath::INVALID)
  {
    return Status::HTTP_NOT_FOUND;
  }
  const Poco::Net::HTTPServerRequest& server = request.getHttpRequest();
  // Here the version is checked before the port, so a wrong version on a wrong port gets the
  // version refusal (404 with a text body).
  if (!Service::VersionCheck::acceptedVersionMatches(server, initial.service->getVersions()))
  {
    return refuseVersion(response);
  }
  const std::string loggedUri = Logging::clientText(request.getUri().toString());
  const auto port = server.serverAddress().port();
  // True only when the request arrived on a port other than the service's configured one; the
  // mismatch is logged here, and callers answer it with 404.
  const auto wrongPort = [&] {
    if (initial.service->getPort() == port)
    {
      return false;
    }
    ZUNO_LOG_ERROR << "DELETE on " << loggedUri << " using the wrong port " << port << '\n';
    return true;
  };

  // Each handled case either returns early or overwrites this value before the final OK answer is
  // decided.
  int status = Status::HTTP_BAD_REQUEST;
  switch (url.getCharacteristic())
  {
  // A service-level DELETE is refused only after the lookup, so an unknown service yields 404
  // while a known one yields 403.
  case UrlPath::SERVICE:
    ZUNO_LOG_ERROR << "DELETE on /" << Logging::clientText(service) << " denied" << '\n';
    return Status::HTTP_FORBIDDEN;
  case UrlPath::RESOURCE:
  {
    ZUNO_LOG_DEBUG << "DELETE on " << loggedUri << '\n';
    if (wrongPort())
    {
      return Status::HTTP_NOT_FOUND;
    }
    // No criteria at all gets the "no element id specified" answer; criteria that are not a single
    // id list get the generic query refusal below.
    if (!request.hasSearchCriteria())
    {
      ZUNO_LOG_ERROR << "DELETE on resource level requires list of ids of elements to be deleted" << '\n';
      return answerError(response, "no element id specified");
    }
    const std::vector<std::string> uuids = idList(request);
    if (uuids.empty())
    {
      return refuseQuery(response);
    }
    std::vector<DBData::Endpoint> endpoints;
    if (!getElementEndpoints(service, resource, endpoints))
    {
      ZUNO_LOG_ERROR << "No endpoints found." << '\n';
      return Status::HTTP_FORBIDDEN;
    }
    // The empty name list asks whether whole elements may be deleted, not single attributes.
    if (!DBData::Endpoint::checkDeleteAllowed(endpoints, {}))
    {
      ZUNO_LOG_WARNING << "Batch-DELETE: access denied by endpoints" << '\n';
      return Status::HTTP_FORBIDDEN;
    }
    // Every element is tried; the answer is a success only when every one succeeded, and
    // then 202 when the data handler took any over. Otherwise the first failure is answered.
    status = Status::HTTP_OK;
    // Zero means no failure yet; only the first failing status is kept. For results 200, 404, 500
    // the answer is 404. For 200, 202, 200 it is 202. Elements deleted before a failure stay
    // deleted.
    int failure = 0;
    for (const auto& uuid : uuids)
    {
      const int one = updateDELETECacheInternal(service, resource, uuid, {});
      if (!isSuccess(one))
      {
        failure = failure == 0 ? one : failure;
      }
      else if (one == Status::HTTP_ACCEPTED)
      {
        status = Status::HTTP_ACCEPTED;
      }
    }
    status = failure == 0 ? status : failure;
    break;
  }
  case UrlPath::ELEMENT:
  {
    if (wrongPort())
    {
      return Status::HTTP_NOT_FOUND;
    }
    // An element DELETE must carry no body; any message is rejected with 400 before the cache is
    // touched.
    if (request.hasMessage())
    {
      ZUNO_LOG_ERROR << "DELETE contains message body." << '\n';
      return Status::HTTP_BAD_REQUEST;
    }
    ZUNO_LOG_DEBUG << "DELETE on " << loggedUri << '\n';
    clearMapperCache(service);
    // Only reached after the mapper cache has been cleared, so a 500 here still leaves that cache
    // emptied.
    if (initial.element.isNull())
    {
      ZUNO_LOG_ERROR << "Element information could not be loaded" << '\n';
      return Status::HTTP_INTERNAL_SERVER_ERROR;
    }
    const std::string& uuid = url.getElement();
    XObject object;
    // This lookup only proves the element exists (404 otherwise); the internal delete loads it
    // again for itself.
    if (!selectXObjectByUUID(service, resource, uuid, object, 0, false))
    {
      ZUNO_LOG_ERROR << "XObject " << uuid << " could not be found." << '\n';
      return Status::HTTP_NOT_FOUND;
    }
    std::vector<std::string> names;
    // Attribute names come from the single field filter of the render criteria. If that filter
    // lists no fields, names stays empty and the whole element is deleted.
    if (request.hasFieldsCriteria())
    {
      std::vector<Poco::SharedPtr<Command::FilterParameter>> fields;
      Command::RequestBase::extractCriteria(fields, request.getRenderCriteria());
      if (fields.size() != 1 || fields[0].isNull())
      {
        return refuseQuery(response);
      }
      for (const auto& field : fields[0]->getFields())
      {
        // A default attribute anywhere in the list rejects the whole request with 400 before
        // anything is deleted.
        if (DBData::Attribute::isDefaultAttribute(field.getName()))
        {
          ZUNO_LOG_ERROR << "Can not delete default attribute " << field.getName() << "." << '\n';
          return Status::HTTP_BAD_REQUEST;
        }
        names.push_back(field.getName());
      }
    }
    // Passing the names lets the endpoints judge attribute-level deletes; an empty list means the
    // whole element.
    if (!DBData::Endpoint::checkDeleteAllowed(initial.element->getEndpoints(), names))
    {
      ZUNO_LOG_WARNING << "DELETE on element: access denied by endpoints" << '\n';
      return Status::HTTP_FORBIDDEN;
    }
    status = updateDELETECacheInternal(service, resource, uuid, names);
    break;
  }
  default:
    ZUNO_LOG_WARNING << "Failed to process DELETE" << '\n';
    return Status::HTTP_BAD_REQUEST;
  }
  // Only 2xx results (200 or 202 here) get the OK body; failures return their status with the
  // response left as it is.
  if (status < Status::HTTP_MULTIPLE_CHOICES)
  {
    answerOk(response);
  }
  return status;
}

// Whole-element delete when attributes is empty, otherwise a delete of the named attributes. The
// data handler decides first in both cases: ObjectProcessed means it took the request over (202),
// and ObjectUpdated means the cache must change here.
int MappingServiceJSONDataCache::updateDELETECacheInternal(const std::string& service, const std::string& resource,
                                                           const std::string& uuid,
                                                           const std::vector<std::string>& attributes)
{
  Poco::SharedPtr<XObject> object(new XObject());
  // The element is loaded into a shared pointer because the element view built from it is handed
  // to the data handler.
  if (!selectXObjectByUUID(service, resource, uuid, *object, 0, false))
  {
    ZUNO_LOG_ERROR << "XObject " << uuid << " could not be found." << '\n';
    return Status::HTTP_NOT_FOUND;
  }
  // Checked after the lookup, so a missing element is still answered with 404 even without a
  // handler.
  if (m_dataHandler == nullptr)
  {
    ZUNO_LOG_WARNING << "datahandler is NULL" << '\n';
    return Status::HTTP_INTERNAL_SERVER_ERROR;
  }
  const ElementView view(object, service, resource, this);
  if (attributes.empty())
  {
    ZUNO_LOG_DEBUG << "XObject " << uuid << " will be deleted." << '\n';
    // Any result other than processed or updated means the handler stopped the delete; that is
    // answered with 400 and nothing is removed.
    switch (m_dataHandler->handleDeleteXObjectRequested(service, resource, view))
    {
    case OperationResult::ObjectProcessed:
      return Status::HTTP_ACCEPTED;
    case OperationResult::ObjectUpdated:
      // The success callback runs only after the cache delete succeeded; a failed delete answers
      // 500 without it.
      if (!deleteXObject(uuid))
      {
        ZUNO_LOG_ERROR << "Failed to delete xobject " << uuid << "." << '\n';
        return Status::HTTP_INTERNAL_SERVER_ERROR;
      }
      ZUNO_LOG_INFO << "Deleted xobject " << uuid << "." << '\n';
      m_dataHandler->handleDeleteXObjectSuccessful(service, resource, view);
      return Status::HTTP_OK;
    default:
      ZUNO_LOG_DEBUG << "Delete interrupted by datahandler." << '\n';
      return Status::HTTP_BAD_REQUEST;
    }
  }

  ZUNO_LOG_DEBUG << attributes.size() << " attributes will be deleted." << '\n';
  // Unlike the whole-element path, a refusal or error from the handler here is answered with 500,
  // not 400.
  switch (m_dataHandler->handleDeleteAttributesRequested(service, resource, view, attributes))
  {
  case OperationResult::ObjectProcessed:
    return Status::HTTP_ACCEPTED;
  case OperationResult::ObjectUpdated:
    break;
  default:
    return Status::HTTP_INTERNAL_SERVER_ERROR;
  }
  // For each requested name, every stored value of that name with non-empty content is cleared,
  // written back by id, then removed from the object. Names with no stored value are skipped and
  // still end in 200. A write failure stops with 500, keeps the earlier clears, and skips the
  // success callback.
  for (const auto& name : attributes)
  {
    for (auto& value : object->getAttributeValues())
    {
      if (value.isNull() || value->getName() != name || value->getValue().isEmpty())
      {
        continue;
      }
      value->clear();
      if (!updateCacheAttributeValueById(*value, true))
      {
        ZUNO_LOG_ERROR << "Failed to delete xobject attribute " << uuid << "(" << name << ")." << '\n';
        return Status::HTTP_INTERNAL_SERVER_ERROR;
      }
      object->removeValue(name);
      ZUNO_LOG_DEBUG << "Deleted xobject attribute " << uuid << "(" << name << ")." << '\n';
    }
  }
  // The view for the success callback is built after the removals, over the same object.
  const ElementView changed(object, service, resource, this);
  m_dataHandler->handleDeleteAttributesSuccessful(service, resource, changed, attributes);
  return Status::HTTP_OK;
}

}  // namespace Mapping
}  // namespace Zuno
