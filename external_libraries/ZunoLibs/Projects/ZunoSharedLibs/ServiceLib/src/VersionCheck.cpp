/*
 * Decides whether a request can be served by checking the API version its Accept header names
 * against the service's own version. getVersionFromRequest finds the vendor media type and takes
 * the dotted triple out of it. parseServiceVersion reads the service's single declared version
 * through parseOne. matches compares the two triples. A request that names no readable version is
 * served without the service's versions ever being read, so their exceptions only arise when the
 * client names a version.
 */
#include "VersionCheck.h"

#include <sstream>

#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/NumberParser.h>
#include <Poco/RegularExpression.h>

namespace Zuno {
namespace Service {

const std::string VersionCheck::msgVersionNotImplemented =
  "{\"type\":\"error\",\"code\":404,\"message\":\"Requested version not implemented\"}";

namespace {

const std::string ACCEPT = "Accept";

const Poco::RegularExpression& mediaTypePattern()
{
  // Built once, on the first call, as a function-local static. Options 0 keeps it case-sensitive,
  // and extract takes the first match anywhere in the header, so other media types listed around
  // it are ignored.
  static const Poco::RegularExpression pattern("application/vnd\\.zuno\\.v\\d+\\.\\d+\\.\\d+\\+json", 0, true);
  return pattern;
}

const Poco::RegularExpression& versionPattern()
{
  static const Poco::RegularExpression pattern("\\d+\\.\\d+\\.\\d+", 0, true);
  return pattern;
}

// The one version text of the service, whatever holds it.
template <typename Versions, typename Text>
bool parseOne(const Versions& versions, VersionCheck::VersionTuple& out, Text text)
{
  if (versions.empty())
  {
    throw Poco::RuntimeException("Service does not support any API versions");
  }
  if (versions.size() > 1)
  {
    throw Poco::NotImplementedException("Handling of multiple API versions simultaneously not implemented");
  }
  // text maps one element to its string, so both vector types share the empty and multiple checks
  // above.
  return VersionCheck::parseVersionString(text(versions.front()), out);
}

template <typename Versions>
bool matches(const Poco::Net::HTTPServerRequest& request, const Versions& versions)
{
  VersionCheck::VersionTuple requested;
  if (!VersionCheck::getVersionFromRequest(request, requested))
  {
    return true;
  }
  VersionCheck::VersionTuple served;
  if (!VersionCheck::parseServiceVersion(versions, served))
  {
    return false;
  }
  // Example: a service at 1.2.5 serves requests for 1.2.0 through 1.2.5, but refuses 1.2.6 and
  // 1.3.0.
  return requested.major == served.major && requested.minor == served.minor && requested.patch <= served.patch;
}

}  // namespace

bool VersionCheck::parseVersionString(const std::string& text, VersionTuple& out)
{
  std::vector<std::string> parts;
  std::istringstream in(text);
  // "1.2." yields two parts and ".1.2" yields three with an empty first, which then fails to parse
  // below.
  for (std::string part; std::getline(in, part, '.');)
  {
    parts.push_back(part);
  }
  if (parts.size() != 3)
  {
    return false;
  }
  unsigned* const fields[] = {&out.major, &out.minor, &out.patch};
  for (std::size_t i = 0; i < parts.size(); ++i)
  {
    if (!Poco::NumberParser::tryParseUnsigned(parts[i], *fields[i], ','))
    {
      return false;
    }
  }
  return true;
}

bool VersionCheck::getVersionFromRequest(const Poco::Net::HTTPServerRequest& request, VersionTuple& out)
{
  if (!request.has(ACCEPT))
  {
    return false;
  }
  const std::string& accept = request.get(ACCEPT);
  std::string mediaType;
  // extract returns the length matched, so 0 means no vendor media type was found.
  if (mediaTypePattern().extract(accept, mediaType) == 0)
  {
    return false;
  }
  std::string version;
  // Example: "application/vnd.zuno.v1.2.3+json" gives "1.2.3".
  if (versionPattern().extract(mediaType, version) == 0)
  {
    return false;
  }
  return parseVersionString(version, out);
}

bool VersionCheck::parseServiceVersion(const SharedVersions& versions, VersionTuple& out)
{
  return parseOne(versions, out, [](const Poco::SharedPtr<std::string>& text) -> const std::string& {
    // Reached only when exactly one entry exists, so a null single entry throws instead of reading
    // as "no version".
    if (text.isNull())
    {
      throw Poco::NullPointerException("Service version missing");
    }
    return *text;
  });
}

bool VersionCheck::parseServiceVersion(const Versions& versions, VersionTuple& out)
{
  return parseOne(versions, out, [](const std::string& text) -> const std::string& { return text; });
}

bool VersionCheck::acceptedVersionMatches(const Poco::Net::HTTPServerRequest& request, const SharedVersions& versions)
{
  return matches(request, versions);
}

bool VersionCheck::acceptedVersionMatches(const Poco::Net::HTTPServerRequest& request, const Versions& versions)
{
  return matches(request, versions);
}

}  // namespace Service
}  // namespace Zuno
