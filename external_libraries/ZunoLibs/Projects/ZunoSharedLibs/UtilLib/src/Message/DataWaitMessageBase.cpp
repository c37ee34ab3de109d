#include "Message/DataWaitMessageBase.h"

namespace Zuno {
namespace Util {

void DataWaitMessageBase::destroyData()
{
  if (!m_sync.isNull())
  {
    m_sync->notify();
  }
}

}  // namespace Util
}  // namespace Zuno
