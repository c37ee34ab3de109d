#pragma once

#include <string>

#include <Poco/SharedPtr.h>

namespace Poco {
namespace JSON {
class Object;
}
namespace Net {
class HTTPRequest;
class HTTPResponse;
}  // namespace Net
}  // namespace Poco

namespace Zuno {
namespace Net {

/// Entity tags of the web interface: the Adler-32 checksum of an answer body, sent as a plain
/// decimal number in "ETag" (clients rely on that form); a request whose "If-None-Match" holds
/// the same number is answered 304. Tag 0 stands for "no data".
///
/// Stateless; every operation may run on any thread.
class HTTPCacheHandler
{
public:
  /// True for a request other than GET and HEAD that carries "If-None-Match" (such requests
  /// are refused with 412).
  static bool checkRequestHeader(const Poco::Net::HTTPRequest& request);
  /// The unsigned number in a non-empty "If-None-Match"; false (with a warning for an
  /// unparsable value) otherwise. Quoted and weak tags do not parse.
  static bool extractIfNoneMatch(const Poco::Net::HTTPRequest& request, unsigned int& value);
  static void insertETag(Poco::Net::HTTPResponse& response, unsigned int etag);

  static unsigned int calculateETag(const char* data, unsigned int length);
  static unsigned int calculateETag(const std::string& text);
  /// The tag of the object written compactly, as an answer sends it before content coding.
  static unsigned int calculateETag(Poco::SharedPtr<Poco::JSON::Object> object);

  /// Always sets "ETag"; turns the answer into 304 (true) when the request names this tag.
  static bool handleRequest(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response, unsigned int etag);
  static bool handleRequest(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response, const char* data,
                            unsigned int length);
  static bool handleRequest(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                            const std::string& text);
  static bool handleRequest(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                            const Poco::SharedPtr<Poco::JSON::Object>& object);
};

}  // namespace Net
}  // namespace Zuno
