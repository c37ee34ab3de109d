/*
 * Parses a web-interface URL into service, resource and element and a kind, and compares and
 * orders such paths. Both URI constructors copy the URI and call parse. parse decodes the query
 * once, so a query that does not decode is refused when the object is built. It then drops a
 * leading "/api/v1/" and classifies the path by how many segments are left, accepting reserved
 * keywords with or without a leading "$". Query parameters are never stored; each accessor decodes
 * them again from the kept URI. The levels from getCharacteristicLevel drive both
 * compareCharacteristic and operator<.
 */
#include "Command/UrlPath.h"

#include <algorithm>

#include <Poco/RegularExpression.h>
#include <Poco/String.h>
#include <Poco/UUID.h>

#include "Logging/Log.h"

namespace Zuno {
namespace Command {

const std::string UrlPath::URI_ROOT = "/";
// parse strips this prefix by erasing exactly two path segments, so it must stay two segments
// long.
const std::string UrlPath::URI_ROOT_API = std::string("/") + "api" + "/" + "v1" + "/";
const std::string UrlPath::RESERVED_KEY_ID = "id";
const std::string UrlPath::RESERVED_KEY_SPEC = "spec";
const std::string UrlPath::RESERVED_KEY_RIGHTS = "accessrights";
const std::string UrlPath::QUERY_FREETEXT_SEARCH = std::string("$") + "q";
const std::string UrlPath::QUERY_FIELDS = "$fields";
const std::string UrlPath::QUERY_SORTBY = std::string("$") + "sortby";
const std::string UrlPath::QUERY_PAGING_OFFSET = "$offset";
const std::string UrlPath::QUERY_PAGING_LIMIT = "$limit";
const std::string UrlPath::QUERY_EXPAND = std::string("$") + "expand";
const std::string UrlPath::QUERY_WILDCARD = "%";
const std::string UrlPath::QUERY_WILDCARD_HTML = "%25";

namespace {

// Compiled once for the process; matching a compiled expression is safe from any thread.
const Poco::RegularExpression& segmentExpression()
{
  static const Poco::RegularExpression expression("^[.\\w-~]+$");
  return expression;
}

// The whole segment must match and the pattern needs at least one character, so an empty segment
// is never well formed.
bool isWellFormed(const std::string& segment)
{
  return segmentExpression().match(segment);
}

// A keyword matches itself and itself behind a "$".
bool isKeyword(const std::string& segment, const std::string& keyword)
{
  // With keyword "id", "id" and "$id" match, while "ID" and "xid" do not; the test is
  // case-sensitive.
  if (segment.size() == keyword.size())
  {
    return segment == keyword;
  }
  return segment.size() == keyword.size() + 1 && segment[0] == '$' && segment.compare(1, std::string::npos, keyword) == 0;
}

// Bytewise; an empty text sorts before any other, which std::string already does.
int compareText(const std::string& a, const std::string& b)
{
  return a.compare(b);
}

}  // namespace

UrlPath::UrlPath() = default;

UrlPath::UrlPath(const Poco::URI& uri) : m_uri(uri)
{
  parse();
}

UrlPath::UrlPath(const std::string& uri) : m_uri(uri)
{
  parse();
}

UrlPath::~UrlPath() = default;

void UrlPath::parse()
{
  // A query that does not decode is refused here, as it always was; its parameters are read
  // from the URI again when asked for.
  m_uri.getQueryParameters();

  // Only the exact path "/" returns here. An empty path, or one that is exactly "/api/v1/",
  // becomes ROOT through the zero-segment case below.
  const std::string& path = m_uri.getPath();
  if (path == URI_ROOT)
  {
    m_characteristic = ROOT;
    return;
  }

  std::vector<std::string> segments;
  m_uri.getPathSegments(segments);
  // The test runs on the raw path, so "/api/v1" without the trailing slash is not stripped and
  // parses as service "api", resource "v1".
  if (path.compare(0, URI_ROOT_API.size(), URI_ROOT_API) == 0)
  {
    segments.erase(segments.begin(), segments.begin() + 2);
    ZUNO_LOG_DEBUG << "removed API part of URI" << '\n';
  }

  // Any branch that sets no kind leaves INVALID, but service or resource may already be filled by
  // then.
  m_characteristic = INVALID;
  switch (segments.size())
  {
  case 0:
    m_characteristic = ROOT;
    break;
  case 1:
    // For example, "/$id" gives ROOT_ID and sets no service.
    if (isKeyword(segments[0], RESERVED_KEY_ID))
    {
      m_characteristic = ROOT_ID;
    }
    else if (isWellFormed(segments[0]))
    {
      m_service = segments[0];
      m_characteristic = SERVICE;
    }
    break;
  case 2:
    if (!isWellFormed(segments[0]))
    {
      break;
    }
    m_service = segments[0];
    // The keywords are tested before the general name check, in this order. The resource keeps the
    // segment as written, so "$accessrights" is stored with its "$".
    if (isKeyword(segments[1], RESERVED_KEY_ID))
    {
      m_characteristic = SERVICE_ID;
    }
    else if (isKeyword(segments[1], RESERVED_KEY_RIGHTS))
    {
      m_resource = segments[1];
      m_characteristic = RESOURCE;
    }
    else if (isKeyword(segments[1], RESERVED_KEY_SPEC))
    {
      m_resource = segments[1];
      m_characteristic = SERVICE_SPEC;
    }
    else if (isWellFormed(segments[1]))
    {
      m_resource = segments[1];
      m_characteristic = RESOURCE;
    }
    break;
  // For example, "/api/v1/users/items/$spec" gives RESOURCE_SPEC, with service "users" and
  // resource "items".
  case 3:
    if (!isWellFormed(segments[0]) || !isWellFormed(segments[1]))
    {
      break;
    }
    m_service = segments[0];
    m_resource = segments[1];
    if (isKeyword(segments[2], RESERVED_KEY_ID))
    {
      m_characteristic = RESOURCE_ID;
    }
    else if (isKeyword(segments[2], RESERVED_KEY_SPEC))
    {
      m_characteristic = RESOURCE_SPEC;
    }
    else if (isWellFormed(segments[2]))
    {
      m_element = segments[2];
      m_characteristic = ELEMENT;
      // Static content of the "cdn" service is named freely; every other element is a UUID.
      if (m_service != "cdn" && !Poco::UUID().tryParse(m_element))
      {
        m_characteristic = INVALID;
      }
    }
    break;
  // Four or more segments are always INVALID.
  default:
    break;
  }
}

// A RESOURCE ending in "accessrights" is not counted as reserved here, even though it came from a
// keyword.
bool UrlPath::isReservedKeyword(Characteristic characteristic)
{
  switch (characteristic)
  {
  case ROOT_ID:
  case SERVICE_ID:
  case SERVICE_SPEC:
  case SERVICE_RESERVED:
  case RESOURCE_ID:
  case RESOURCE_SPEC:
    return true;
  default:
    return false;
  }
}

int UrlPath::getCharacteristicLevel(Characteristic characteristic)
{
  switch (characteristic)
  {
  case INVALID:
    return -1;
  case ROOT:
  case ROOT_ID:
    return 0;
  case SERVICE:
  case SERVICE_ID:
  case SERVICE_SPEC:
  case SERVICE_RESERVED:
    return 1;
  case RESOURCE:
  case RESOURCE_ID:
  case RESOURCE_SPEC:
    return 2;
  case ELEMENT:
    return 3;
  }
  // This is reached only for a value outside the enumerators, such as an integer cast to
  // Characteristic.
  ZUNO_LOG_ERROR << "Invalid characteristics found. " << static_cast<std::uint32_t>(characteristic) << '\n';
  return -1;
}

int UrlPath::compareCharacteristic(Characteristic a, Characteristic b)
{
  // For example, a = SERVICE (level 1) and b = ELEMENT (level 3) give 2; the result is positive
  // when b lies deeper.
  return getCharacteristicLevel(b) - getCharacteristicLevel(a);
}

Poco::URI::QueryParameters UrlPath::getQueryParameters() const
{
  return m_uri.getQueryParameters();
}

std::vector<std::string> UrlPath::getQueryParameters(const std::string& name) const
{
  std::vector<std::string> values;
  // Each call decodes the whole query anew. The values can be moved out because the vector
  // iterated over is a temporary.
  for (auto& parameter : m_uri.getQueryParameters())
  {
    if (parameter.first == name)
    {
      values.push_back(std::move(parameter.second));
    }
  }
  return values;
}

bool UrlPath::hasQueryParameter(const std::string& name) const
{
  const Poco::URI::QueryParameters parameters = m_uri.getQueryParameters();
  return std::any_of(parameters.begin(), parameters.end(),
                     [&name](const std::pair<std::string, std::string>& parameter) { return parameter.first == name; });
}

bool UrlPath::isServiceEqual(const std::string& service) const
{
  // Both sides are lowered as copies. The stored parts keep their case, and operator== still
  // compares them exactly.
  return Poco::toLower(m_service) == Poco::toLower(service);
}

bool UrlPath::isResourceEqual(const std::string& resource) const
{
  return Poco::toLower(m_resource) == Poco::toLower(resource);
}

bool UrlPath::isElementEqual(const std::string& element) const
{
  return Poco::toLower(m_element) == Poco::toLower(element);
}

bool UrlPath::operator==(const UrlPath& other) const
{
  return m_characteristic == other.m_characteristic && m_service == other.m_service &&
         m_resource == other.m_resource && m_element == other.m_element;
}

bool UrlPath::operator<(const UrlPath& other) const
{
  // If either side is INVALID, the level test is skipped and only the texts decide. Otherwise a
  // SERVICE always sorts before an ELEMENT, whatever their names.
  if (m_characteristic != INVALID && other.m_characteristic != INVALID)
  {
    const int level = getCharacteristicLevel(m_characteristic);
    const int otherLevel = getCharacteristicLevel(other.m_characteristic);
    if (level != otherLevel)
    {
      return level < otherLevel;
    }
  }
  // The element is compared first. For example, "/b/r/w" sorts before "/a/r/x" because "w" < "x",
  // even though service "b" > "a".
  int order = compareText(m_element, other.m_element);
  if (order == 0)
  {
    order = compareText(m_resource, other.m_resource);
  }
  if (order == 0)
  {
    order = compareText(m_service, other.m_service);
  }
  return order < 0;
}

}  // namespace Command
}  // namespace Zuno
