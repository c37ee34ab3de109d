/*
 * Writes an index error line to the service log at error level.
 */
#include "JSONDataCache/DBData/IAttributeIndex.h"

#include "Logging/Log.h"

namespace Zuno {
namespace DBData {

void IAttributeIndex::printLogError(const std::string& text)
{
  ZUNO_LOG_ERROR << text << '\n';
}

}  // namespace DBData
}  // namespace Zuno
