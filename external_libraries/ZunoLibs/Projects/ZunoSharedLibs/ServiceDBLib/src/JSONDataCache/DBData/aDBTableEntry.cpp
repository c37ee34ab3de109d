/*
 * Keeps a database id of -1 until the first setDBID call, which then sticks.
 */
#include "JSONDataCache/DBData/aDBTableEntry.h"

namespace Zuno {
namespace DBData {

aDBTableEntry::~aDBTableEntry() = default;

void aDBTableEntry::setDBID(std::int64_t dbid)
{
  if (m_dbid == -1)
  {
    m_dbid = dbid;
  }
}

}  // namespace DBData
}  // namespace Zuno
