/*
 * Computes entity tags through HTTPCacheHandler. Text and byte bodies are passed through
 * unchanged. A JSON body has its "timestamp" hidden by a scope guard for the length of the call.
 * The answer overload prefers the JSON body over the text body.
 */
#include "Http/ZunoHttpCacheHandler.h"

#include <Poco/Types.h>

#include "Command/HttpResponse.h"
#include "Command/ResponseObject.h"
#include "Http/HTTPCacheHandler.h"
#include "Logging/Log.h"

namespace Zuno {
namespace Net {

namespace {

// The warning shared by both overloads that give up for lack of data.
const char* const MISSING_DATA = "Missing data for ETag creation.";

// Takes "timestamp" out of an object for as long as it lives and puts the same value back.
class TimestampAside
{
public:
  // Scope guard: the destructor puts the value back even when tagging throws.
  explicit TimestampAside(Poco::JSON::Object& object) : m_object(object)
  {
    m_present = object.has(Command::ResponseObject::FIELD_TIMESTAMP);
    if (m_present)
    {
      // The conversion runs before the removal, so a non-integer timestamp throws with the object
      // still intact.
      m_value = object.get(Command::ResponseObject::FIELD_TIMESTAMP).convert<Poco::Int64>();
      object.remove(Command::ResponseObject::FIELD_TIMESTAMP);
    }
  }
  ~TimestampAside()
  {
    if (m_present)
    {
      // Restored as a Poco::Int64, whatever integer type it held before.
      m_object.set(Command::ResponseObject::FIELD_TIMESTAMP, m_value);
    }
  }
  TimestampAside(const TimestampAside&) = delete;
  TimestampAside& operator=(const TimestampAside&) = delete;

private:
  Poco::JSON::Object& m_object;
  bool m_present = false;
  Poco::Int64 m_value = 0;
};

}  // namespace

bool ZunoHttpCacheHandler::handleRequest(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                                         const std::string& text)
{
  return HTTPCacheHandler::handleRequest(request, response, text);
}

bool ZunoHttpCacheHandler::handleRequest(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                                         const char* data, unsigned int length)
{
  return HTTPCacheHandler::handleRequest(request, response, data, length);
}

bool ZunoHttpCacheHandler::handleRequest(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                                         Poco::SharedPtr<Poco::JSON::Object> object)
{
  // A null object gets no tag: a warning and false.
  if (object.isNull())
  {
    ZUNO_LOG_WARNING << MISSING_DATA << '\n';
    return false;
  }
  // The guard lives until the return, so the base sees the object without "timestamp", and the
  // field is back before the caller regains it.
  const TimestampAside aside(*object);
  return HTTPCacheHandler::handleRequest(request, response, object);
}

bool ZunoHttpCacheHandler::handleRequest(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                                         const Zuno::Command::HttpResponse& answer)
{
  // When both bodies exist, the JSON one is tagged.
  if (answer.hasJsonContent())
  {
    return handleRequest(request, response, answer.getJson());
  }
  if (answer.hasTextContent())
  {
    return handleRequest(request, response, answer.getText());
  }
  ZUNO_LOG_WARNING << MISSING_DATA << '\n';
  return false;
}

bool ZunoHttpCacheHandler::tagsRenderedBody(const Zuno::Command::HttpResponse& answer)
{
  // A JSON body that has "timestamp" is tagged without it, so its tag differs from the checksum of
  // the body as sent.
  return answer.hasJsonContent() && !answer.getJson()->has(Command::ResponseObject::FIELD_TIMESTAMP);
}

}  // namespace Net
}  // namespace Zuno
