/*
 * Releases the map's hold on each service when the collection goes.
 */
#include "JSONDataCache/DBData/ServiceCollection.h"

#include "JSONDataCache/DBData/Service.h"

namespace Zuno {
namespace DBData {

ServiceCollection::~ServiceCollection()
{
  m_services.clear();
}

}  // namespace DBData
}  // namespace Zuno
