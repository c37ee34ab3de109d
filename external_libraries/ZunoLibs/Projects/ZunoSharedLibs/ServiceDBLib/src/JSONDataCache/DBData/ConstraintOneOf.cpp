/*
 * Splits each allowed class path into lower-cased parts once, when the classes are set. Checking a
 * reference path then lower-cases only that path's service and resource and compares them with the
 * stored parts.
 */
#include "JSONDataCache/DBData/ConstraintOneOf.h"

#include <Poco/Bugcheck.h>
#include <Poco/String.h>
#include <Poco/StringTokenizer.h>

#include "Command/UrlPath.h"

namespace Zuno {
namespace DBData {

void ConstraintOneOf::setClasses(std::vector<std::string>&& classes)
{
  m_classes = std::move(classes);
  // Cleared first, so entries from an earlier call never mix with the new ones.
  m_allowedReferences.clear();
  m_allowedReferences.reserve(m_classes.size());
  for (const auto& path : m_classes)
  {
    const Poco::StringTokenizer parts(path, ".");
    // For example, "Svc.Res.Elem" gives the three parts "svc", "res" and "elem"; "a.b" or
    // "a.b.c.d" is a bug.
    if (parts.count() != 3)
    {
      poco_bugcheck_msg("Invalid OneOf value");
    }
    m_allowedReferences.push_back(ElementType{Poco::toLower(parts[0]), Poco::toLower(parts[1]), Poco::toLower(parts[2])});
  }
}

void ConstraintOneOf::setClasses(const std::vector<std::string>& classes)
{
  setClasses(std::vector<std::string>(classes));
}

bool ConstraintOneOf::checkUrlPath(const Command::UrlPath& path) const
{
  // The path's names are lower-cased once, before the loop, and then compared with each stored
  // entry.
  const std::string service = Poco::toLower(path.getService());
  const std::string resource = Poco::toLower(path.getResource());
  for (const auto& allowed : m_allowedReferences)
  {
    if (service == allowed.service && resource == allowed.resource)
    {
      return true;
    }
  }
  return false;
}

}  // namespace DBData
}  // namespace Zuno
