/*
 * Counts references to a binding context, deleting it when the last one is released, and counts
 * each trigger before notifying subscribers.
 */
#include "OEMInterface/BindContext.h"

namespace OEMInterface {

void BindContext::release() const
{
  if (m_references.fetch_sub(1) == 1)
  {
    delete this;
  }
}

void BindContext::trigger()
{
  m_triggerCount.fetch_add(1);
  BindContext* self = this;
  triggeredEvent.notify(this, self);
}

}  // namespace OEMInterface
