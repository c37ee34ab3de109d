#pragma once

#include <string>
#include <vector>

#include <Poco/SharedPtr.h>
#include <Poco/Types.h>

namespace Poco {
namespace Net {
class HTTPServerRequest;
}
}  // namespace Poco

namespace Zuno {
namespace Service {

/// Whether a service can serve the API version a client names in "Accept", as the vendor
/// media type application/vnd.zuno.v<major>.<minor>.<patch>+json. A service declares exactly
/// one version "major.minor.patch"; it serves the same major and minor up to its own patch.
/// A request that names no (readable) version is always served.
///
/// Threads: static operations only, on any thread; the expressions are built once.
class VersionCheck
{
public:
  struct VersionTuple
  {
    Poco::UInt32 major = 0;
    Poco::UInt32 minor = 0;
    Poco::UInt32 patch = 0;
  };

  using SharedVersions = std::vector<Poco::SharedPtr<std::string>>;
  using Versions = std::vector<std::string>;

  /// The body that refuses a request for another version.
  static const std::string msgVersionNotImplemented;

  /// Exactly three parts that parse as unsigned numbers; out is written part by part.
  static bool parseVersionString(const std::string& text, VersionTuple& out);
  /// The version the request names, if it names one that parses.
  static bool getVersionFromRequest(const Poco::Net::HTTPServerRequest& request, VersionTuple& out);
  /// The service's one version: Poco::RuntimeException when it has none,
  /// Poco::NotImplementedException when it has several.
  static bool parseServiceVersion(const SharedVersions& versions, VersionTuple& out);
  static bool parseServiceVersion(const Versions& versions, VersionTuple& out);
  /// The decision; the service's versions are only looked at when the request names one.
  static bool acceptedVersionMatches(const Poco::Net::HTTPServerRequest& request, const SharedVersions& versions);
  static bool acceptedVersionMatches(const Poco::Net::HTTPServerRequest& request, const Versions& versions);
};

}  // namespace Service
}  // namespace Zuno
