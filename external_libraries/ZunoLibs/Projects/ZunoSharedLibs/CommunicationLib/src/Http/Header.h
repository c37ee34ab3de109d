#pragma once

#include <string>

namespace Zuno {
namespace Net {

/// The HTTP header field names of the web interface's CORS and cache handling.
class Header
{
public:
  static const std::string FIELD_REQUEST_ORIGIN;
  static const std::string FIELD_REQUEST_METHOD;
  static const std::string FIELD_REQUEST_HEADER;
  static const std::string FIELD_RESPONSE_ALLOW_ORIGIN;
  static const std::string FIELD_RESPONSE_ALLOW_METHODS;
  static const std::string FIELD_RESPONSE_ALLOW_HEADERS;
  static const std::string FIELD_RESPONSE_EXPOSE_HEADERS;
  static const std::string FIELD_RESPONSE_ALLOW_CREDETIALS;
  static const std::string FIELD_REQUEST_IF_NONE_MATCH;
  static const std::string FIELD_RESPONSE_ETAG;

  /// The value as it may be logged or handed to the host: the values of "Authorization",
  /// "Cookie" and "Proxy-Authorization" (names compared without regard to case) are replaced
  /// by a mark; every other value is returned unchanged.
  static const std::string& loggableValue(const std::string& name, const std::string& value);

  /// A JSON text as it may be logged: the value of every member named like one of those
  /// headers (an object or array with all it holds) is replaced by the mark as a JSON string;
  /// the rest is kept as it is, also when the text is no valid JSON. Names are compared as a
  /// JSON parser reads them, their escapes decoded ("\u0041uthorization" is "Authorization").
  /// A long text is cut as Logging::clientText cuts a client's text, and the part shown masked.
  static std::string loggableJsonText(const std::string& text);

  /// What stands in the log for a confidential value.
  static const std::string REDACTED;
};

}  // namespace Net
}  // namespace Zuno
