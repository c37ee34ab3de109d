/*
 * Supplies the interface's out-of-line destructor and the default mapper-cache hooks, which keep
 * nothing and simply report success by returning true.
 */
#include "Mapping/IServiceDataHandler.h"

namespace Zuno {
namespace Mapping {

IServiceDataHandler::~IServiceDataHandler() = default;

bool IServiceDataHandler::addToMapperCache(const std::string&, const Data::XObjectBase&,
                                           const Poco::SharedPtr<ProcessingData::Attributes>&)
{
  return true;
}

bool IServiceDataHandler::clearMapperCache(const std::string&)
{
  return true;
}

}  // namespace Mapping
}  // namespace Zuno
