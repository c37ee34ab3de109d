#include "Http/Header.h"

#include <Poco/String.h>

namespace Zuno {
namespace Net {

const std::string Header::FIELD_REQUEST_ORIGIN = "Origin";
const std::string Header::FIELD_REQUEST_METHOD = "Access-Control-Request-Method";
const std::string Header::FIELD_REQUEST_HEADER = "Access-Control-Request-Headers";
const std::string Header::FIELD_RESPONSE_ALLOW_ORIGIN = "Access-Control-Allow-Origin";
const std::string Header::FIELD_RESPONSE_ALLOW_METHODS = "Access-Control-Allow-Methods";
const std::string Header::FIELD_RESPONSE_ALLOW_HEADERS = "Access-Control-Allow-Headers";
const std::string Header::FIELD_RESPONSE_EXPOSE_HEADERS = "Access-Control-Expose-Headers";
const std::string Header::FIELD_RESPONSE_ALLOW_CREDETIALS = "Access-Control-Allow-Credentials";
const std::string Header::FIELD_REQUEST_IF_NONE_MATCH = "If-None-Match";
const std::string Header::FIELD_RESPONSE_ETAG = "ETag";
const std::string Header::REDACTED = "<redacted>";

const std::string& Header::loggableValue(const std::string& name, const std::string& value)
{
  static const char* const confidential[] = {"Authorization", "Cookie", "Proxy-Authorization"};
  for (const char* field : confidential)
  {
    if (Poco::icompare(name, field) == 0)
    {
      return REDACTED;
    }
  }
  return value;
}

}  // namespace Net
}  // namespace Zuno
