/*
 * Defines the attribute keys of service records and the default port list, which holds just the
 * single port that getPort reports.
 */
#include "Data/ServiceBase.h"

namespace Zuno {
namespace Data {

const std::string ServiceBase::KEY_DESCRIPTION = "description";
const std::string ServiceBase::KEY_PORT = "port";
const std::string ServiceBase::KEY_SERVICE_CATEGORIES = "serviceCategories";
const std::string ServiceBase::KEY_VERSIONS = "versions";
const std::string ServiceBase::KEY_PRIVILEGES = "privileges";

std::vector<std::uint32_t> ServiceBase::getAllPorts() const
{
  return {getPort()};
}

}  // namespace Data
}  // namespace Zuno
