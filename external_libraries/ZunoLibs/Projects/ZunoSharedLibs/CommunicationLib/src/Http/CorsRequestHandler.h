#pragma once

#include <string>
#include <vector>

namespace Poco {
namespace Net {
class HTTPServerRequest;
class HTTPServerResponse;
}  // namespace Net
}  // namespace Poco

namespace Zuno {
namespace Net {

/// Cross-origin resource sharing for the HTTP requests of one service: the first step of every
/// request. Answers preflights itself, marks the answers of requests that carry an origin, and
/// rejects requests whose origin field is empty.
///
/// With the allowed origin "*" it never allows credentials (whatever setAllowedCredentials
/// says), and it never echoes the requested headers while it allows credentials.
///
/// Threads: configured once by its owner, then only read (on the service's data thread).
class CorsRequestHandler
{
public:
  CorsRequestHandler();
  virtual ~CorsRequestHandler();

  void setAllowedOrigin(const std::string& origin);
  void setAllowedCredentials(bool allowed);
  void setAllowedMethods(const std::vector<std::string>& methods);
  void addAllowedMethod(const std::string& method);
  void addAllowedHeader(const std::string& header);
  void addExposedHeader(const std::string& header);

  /// True when the caller goes on with the request; false when the handler answered it (a
  /// preflight or a rejection) or it must not be processed.
  bool handleRequest(const Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) const;
  /// Answers a preflight request; always sends the response.
  void handlePreflightCorsRequest(const Poco::Net::HTTPServerRequest& request,
                                  Poco::Net::HTTPServerResponse& response) const;
  /// Adds the allowed origin and the exposed headers to the answer of a request with an origin;
  /// false when it sent a rejection instead.
  bool handleSimpleCorsRequest(const Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) const;

private:
  /// "Access-Control-Expose-Headers" with the exposed headers, unless there are none.
  void addExposedHeaders(Poco::Net::HTTPServerResponse& response) const;
  /// Credentials are allowed only for a named origin.
  bool credentialsAllowed() const;

  std::vector<std::string> m_allowedMethods;
  std::vector<std::string> m_allowedHeaders;
  std::vector<std::string> m_exposedHeaders;
  std::string m_allowedOrigin;
  bool m_allowedCredentials;
};

}  // namespace Net
}  // namespace Zuno
