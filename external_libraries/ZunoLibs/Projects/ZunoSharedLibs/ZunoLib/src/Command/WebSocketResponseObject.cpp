/*
 * Builds and reads the JSON replies a service sends over a WebSocket, on top of the ResponseObject
 * answer object. Constructors start from the base object and write members through setType,
 * setEvent and setMessage. setType is the one place that adds "timestamp", and only for type
 * "data". Error replies take either a given code and text or the fixed ones from errorText, and
 * they drop "status" last. The getters read the same object back, and fromJsonString turns
 * received text into a reply or falls back to the default reply.
 */
#include "Command/WebSocketResponseObject.h"

#include <sstream>

#include <Poco/Exception.h>

#include "Command/WebSocketRequestObject.h"
#include "Http/Header.h"
#include "Logging/Log.h"
#include "Util/JSONTools.h"

namespace Zuno {
namespace Command {

const std::string WebSocketResponseObject::TYPE_ERROR = "error";
const std::string WebSocketResponseObject::TYPE_SUBSCRIBE = "subscribe";
const std::string WebSocketResponseObject::TYPE_UNSUBSCRIBE = "unsubscribe";
const std::string WebSocketResponseObject::TYPE_DATA = "data";

namespace {

// Pairs the HTTP status code written as "code" with the fixed "message" text of one kind of
// refused request.
struct ErrorText
{
  unsigned short code;
  const char* message;
};

// alreadyConnected and notARootURL throw instead of returning; noData and any value outside the
// enum give 400 "No data".
ErrorText errorText(WebSocketResponseObject::RequestError error)
{
  switch (error)
  {
    case WebSocketResponseObject::alreadyConnected:
      throw Poco::NotImplementedException("websocket::sendError alreadyConnected");
    case WebSocketResponseObject::notARootURL:
      throw Poco::NotImplementedException("websocket::sendError notARootURL");
    case WebSocketResponseObject::badSubscription:
      return {400, "Bad subscription."};
    case WebSocketResponseObject::expandNotAllowed:
      return {400,
              "Expand is only allowed on elements with the maximum expand level 3. For service or resource the expand is "
              "restricted to level 0."};
    case WebSocketResponseObject::noSubscription:
      return {404, "There was no subscription to unsubscribe."};
    case WebSocketResponseObject::noData:
    default:
      return {400, "No data"};
  }
}

// An absent member gives the empty text, and an object or array member gives its JSON text.
std::string memberText(const Poco::JSON::Object& object, const std::string& name)
{
  const Poco::Dynamic::Var value = object.get(name);
  return value.isEmpty() ? std::string() : value.convert<std::string>();
}

}  // namespace

WebSocketResponseObject::WebSocketResponseObject() = default;

// The type is written first, so a request of type "data" also gets a timestamp; "status" "ok"
// follows.
WebSocketResponseObject::WebSocketResponseObject(const WebSocketRequestObject& request) : m_valid(true)
{
  setType(request.getType());
  setEvent(request.getEvent());
  setStatus(STATUS_OK);
}

WebSocketResponseObject::WebSocketResponseObject(const WebSocketRequestObject& request,
                                                 const Poco::SharedPtr<Poco::JSON::Array>& data)
  : ResponseObject(data), m_valid(true)
{
  // setType is not called here, so this constructor writes no "type" member itself.
  setStatus(STATUS_OK);
  setEvent(request.getEvent());
}

WebSocketResponseObject::WebSocketResponseObject(const WebSocketRequestObject& request, unsigned short code,
                                                 const std::string& message)
  : m_valid(true)
{
  setErrorMembers(request, code, message);
}

WebSocketResponseObject::WebSocketResponseObject(const WebSocketRequestObject& request, RequestError error,
                                                 const std::string& detail)
  : m_valid(true)
{
  // For the two unanswerable kinds, errorText throws before anything is logged. The detail goes
  // only into the log line, right after the fixed text.
  const ErrorText text = errorText(error);
  ZUNO_LOG_WARNING << text.message << detail << '\n';
  setErrorMembers(request, text.code, text.message);
}

WebSocketResponseObject::~WebSocketResponseObject() = default;

void WebSocketResponseObject::setErrorMembers(const WebSocketRequestObject& request, unsigned short code,
                                              const std::string& message)
{
  // "error" is not "data", so no timestamp is written.
  setType(TYPE_ERROR);
  // The code is set directly rather than through setErrorStatus, which would also write "status";
  // STATUS_NONE below removes any "status" present.
  object().set(FIELD_ERROR_CODE, code);
  setEvent(request.getEvent());
  setMessage(message);
  setStatus(STATUS_NONE);
}

void WebSocketResponseObject::setType(const std::string& type)
{
  object().set(WebSocketRequestObject::FIELD_TYPE, type);
  if (type == TYPE_DATA)
  {
    setTimeStamp();
  }
}

void WebSocketResponseObject::setEvent(const Poco::URI& event)
{
  object().set(WebSocketRequestObject::FIELD_EVENT, event.toString());
}

void WebSocketResponseObject::setMessage(const std::string& message)
{
  object().set(FIELD_MESSAGE, message);
}

void WebSocketResponseObject::setData(const ResponseObject* source)
{
  if (source == nullptr)
  {
    throw Poco::NullPointerException("Invalid response object");
  }
  // A source without data returns here, leaving both type and timestamp unchanged.
  if (!source->hasData())
  {
    return;
  }
  // An object is tried before an array, and the member shares the source's data rather than
  // copying it.
  if (const Poco::SharedPtr<Poco::JSON::Object> data = source->getDataAsJsonObject())
  {
    object().set(FIELD_DATA, data);
  }
  else if (const Poco::SharedPtr<Poco::JSON::Array> array = source->getDataAsJsonArray())
  {
    object().set(FIELD_DATA, array);
  }
  else
  {
    throw Poco::BugcheckException("Invalid response object");
  }
  // This runs after the data is in place and stamps the current time through setType.
  setType(TYPE_DATA);
}

void WebSocketResponseObject::setError(Poco::Net::HTTPResponse::HTTPStatus status, const std::string& message)
{
  // setErrorStatus writes "status", "message" and "code". Then "status" and any timestamp left
  // from an earlier data type are removed.
  setErrorStatus(status, message);
  setType(WebSocketRequestObject::FIELD_ERROR);
  object().remove(FIELD_STATUS);
  object().remove(FIELD_TIMESTAMP);
}

bool WebSocketResponseObject::resetPagingObject()
{
  // This always returns true; the member is simply absent afterwards.
  object().remove(FIELD_PAGING);
  return true;
}

std::string WebSocketResponseObject::getType() const
{
  return object().get(WebSocketRequestObject::FIELD_TYPE).convert<std::string>();
}

Poco::URI WebSocketResponseObject::getEvent() const
{
  // The stored text is parsed again, so a text that is no URI throws from Poco::URI.
  return Poco::URI(object().get(WebSocketRequestObject::FIELD_EVENT).convert<std::string>());
}

Poco::Int64 WebSocketResponseObject::getTimestamp() const
{
  return object().get(FIELD_TIMESTAMP).convert<Poco::Int64>();
}

std::string WebSocketResponseObject::getData() const
{
  return memberText(object(), FIELD_DATA);
}

std::string WebSocketResponseObject::getMessage() const
{
  return memberText(object(), FIELD_MESSAGE);
}

std::string WebSocketResponseObject::toJsonString() const
{
  std::ostringstream text;
  // An indent of 0 writes the compact text without line breaks.
  object().stringify(text, 0);
  return text.str();
}

WebSocketResponseObject WebSocketResponseObject::fromJsonString(const std::string& text)
{
  WebSocketResponseObject reply;
  // Empty text returns the default reply without logging an error line.
  if (text.empty())
  {
    return reply;
  }
  try
  {
    Poco::JSON::Object::Ptr object;
    if (Util::JSONTools::parseJSONString(text, object) && object->size() > 0)
    {
      // Validity is set only on this path, after the parsed members are taken over.
      reply.copy(object.get());
      reply.m_valid = true;
      return reply;
    }
  }
  catch (...)
  {
    // Logged below like any other text that is no reply.
  }
  // Reached by text that does not parse, text that threw while being read, and a JSON object with
  // no members.
  ZUNO_LOG_ERROR << "The data '" << Net::Header::loggableJsonText(text) << "' is not valid for json parsing" << '\n';
  // A fresh default reply is returned rather than the local one, so nothing partly read escapes.
  return WebSocketResponseObject();
}

}  // namespace Command
}  // namespace Zuno
