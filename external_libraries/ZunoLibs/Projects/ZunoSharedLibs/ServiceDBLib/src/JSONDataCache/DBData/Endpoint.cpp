/*
 * Decides from a list of access rules whether a read, write or delete request is allowed. A global
 * rule of the right kind allows the whole request; otherwise every named attribute needs its own
 * rule of that kind. A write is also refused when the name of a required attribute rule is missing
 * from the request.
 */
#include "JSONDataCache/DBData/Endpoint.h"

#include <algorithm>

#include "JSONDataCache/DBData/Attribute.h"
#include "Logging/Log.h"

namespace Zuno {
namespace DBData {

namespace {

bool named(const std::vector<std::string>& names, const std::string& name)
{
  // Exact, case-sensitive comparison of attribute names.
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Whether every one of the names (at least one) has an attribute rule that grants the
// access. Names are counted, not rules: two rules on one attribute cover that one name only.
template <typename Grants>
bool everyNameCovered(const std::vector<Endpoint>& endpoints, const std::vector<std::string>& names, Grants grants)
{
  return !names.empty() && std::all_of(names.begin(), names.end(), [&](const std::string& name) {
    return std::any_of(endpoints.begin(), endpoints.end(), [&](const Endpoint& e) {
      // isGlobal is tested before getAttribute is dereferenced, since a global rule has no
      // attribute.
      return grants(e) && !e.isGlobal() && e.getAttribute()->getName() == name;
    });
  });
}

}  // namespace

bool Endpoint::checkGetAllowed(const std::vector<Endpoint>& endpoints)
{
  return std::any_of(endpoints.begin(), endpoints.end(), [](const Endpoint& e) { return e.isGet() && e.isGlobal(); });
}

bool Endpoint::checkPostAllowed(const std::vector<Endpoint>& endpoints, const std::vector<std::string>& names,
                                bool& missingRequired, bool& forbidden)
{
  missingRequired = false;
  forbidden = false;
  if (endpoints.empty())
  {
    return false;
  }
  for (const auto& endpoint : endpoints)
  {
    if (!endpoint.isPost())
    {
      continue;
    }
    // Rules are taken in list order: a global write rule reached before a required rule whose name
    // is missing allows the write, but one after it comes too late.
    if (endpoint.isGlobal())
    {
      return true;
    }
    const std::string& name = endpoint.getAttribute()->getName();
    if (endpoint.isRequired() && !named(names, name))
    {
      missingRequired = true;
      ZUNO_LOG_WARNING << "Write operation denied! Missing attribute " << name << '\n';
      return false;
    }
  }
  // Example: with write rules on "a" and "b", the names {"a"} pass, while {"a","c"} fail with
  // forbidden, as does an empty name list.
  if (everyNameCovered(endpoints, names, [](const Endpoint& e) { return e.isPost(); }))
  {
    forbidden = false;
    return true;
  }
  forbidden = true;
  ZUNO_LOG_WARNING << "Write operation denied! Request contains updates for forbidden attributes" << '\n';
  return false;
}

bool Endpoint::checkPostAllowed(const std::vector<Endpoint>& endpoints, const Poco::JSON::Object& body,
                                bool& missingRequired, bool& forbidden)
{
  // The member names of the request body are the attributes checked.
  return checkPostAllowed(endpoints, body.getNames(), missingRequired, forbidden);
}

bool Endpoint::checkDeleteAllowed(const std::vector<Endpoint>& endpoints, const std::vector<std::string>& names)
{
  if (endpoints.empty())
  {
    return false;
  }
  if (names.empty())
  {
    // Without names only a global delete rule counts; attribute delete rules are not enough.
    if (std::any_of(endpoints.begin(), endpoints.end(), [](const Endpoint& e) { return e.isDelete() && e.isGlobal(); }))
    {
      return true;
    }
    ZUNO_LOG_WARNING << "Delete operation denied! Element deletion is not allowed" << '\n';
    return false;
  }
  if (everyNameCovered(endpoints, names, [](const Endpoint& e) { return e.isDelete(); }))
  {
    return true;
  }
  ZUNO_LOG_WARNING << "Delete operation denied! Request tries to remove attributes that must not be deleted" << '\n';
  return false;
}

}  // namespace DBData
}  // namespace Zuno
