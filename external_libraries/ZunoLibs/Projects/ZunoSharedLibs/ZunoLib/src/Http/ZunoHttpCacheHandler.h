#pragma once

#include <string>

#include <Poco/JSON/Object.h>
#include <Poco/SharedPtr.h>

namespace Poco {
namespace Net {
class HTTPRequest;
class HTTPResponse;
}  // namespace Net
}  // namespace Poco

namespace Zuno {
namespace Command {
class HttpResponse;
}

namespace Net {

/// Entity tags of the web interface's answers: like HTTPCacheHandler, but a JSON answer is
/// tagged without its "timestamp", so unchanged data keeps its tag although every answer
/// carries a fresh time stamp.
///
/// Stateless; the JSON object is changed and restored within one call, nobody else may use it
/// meanwhile.
class ZunoHttpCacheHandler
{
public:
  static bool handleRequest(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                            const std::string& text);
  static bool handleRequest(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response, const char* data,
                            unsigned int length);
  /// The "timestamp" member must hold an integer (else the conversion's exception passes out).
  static bool handleRequest(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                            Poco::SharedPtr<Poco::JSON::Object> object);
  /// Tags the answer's JSON body, else its text body; an answer without content gets no tag
  /// (a warning, false).
  static bool handleRequest(const Poco::Net::HTTPRequest& request, Poco::Net::HTTPResponse& response,
                            const Zuno::Command::HttpResponse& answer);

  /// Whether the answer's tag is the checksum of its body as rendered (a JSON body without
  /// "timestamp"), so that one rendering serves tag and body: handleRequest with the bytes of
  /// writeBody then tags it as handleRequest with the answer does.
  static bool tagsRenderedBody(const Zuno::Command::HttpResponse& answer);
};

}  // namespace Net
}  // namespace Zuno
