/*
 * Looks up a service's resources by name and adds new ones, accepting only resources that were
 * constructed over this service.
 */
#include "JSONDataCache/DBData/Service.h"

#include <Poco/Bugcheck.h>

#include "JSONDataCache/DBData/Resource.h"

namespace Zuno {
namespace DBData {

Service::Service() = default;

Service::~Service() = default;

Poco::SharedPtr<Resource> Service::getResource(const std::string& name) const
{
  const auto found = m_resources.find(name);
  return found == m_resources.end() ? Poco::SharedPtr<Resource>() : found->second;
}

void Service::addResource(const Poco::SharedPtr<Resource>& resource)
{
  if (resource.isNull())
  {
    return;
  }
  if (&resource->getService() != this)
  {
    poco_bugcheck_msg("Can not add resource with different parent");
  }
  // emplace leaves an existing entry alone, so a second resource with a name already taken is
  // silently dropped.
  m_resources.emplace(resource->getName(), resource);
}

}  // namespace DBData
}  // namespace Zuno
