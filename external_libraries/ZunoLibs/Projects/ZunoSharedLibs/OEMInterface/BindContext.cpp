#include "OEMInterface/BindContext.h"

namespace OEMInterface {

void BindContext::trigger()
{
  m_triggerCount.fetch_add(1);
  BindContext* self = this;
  triggeredEvent.notify(this, self);
}

}  // namespace OEMInterface
