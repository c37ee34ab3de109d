/*
 * Runs a subscription's data fetch on the data thread for a requester that waits on another
 * thread; the sync object it waits on goes to the base class.
 */
#include "Mapping/XODSubscriptionUpdateMessage.h"

#include "Mapping/MappingServiceSubscrTrigger.h"

namespace Zuno {

XODSubscriptionUpdateMessage::XODSubscriptionUpdateMessage(const Poco::SharedPtr<Parameter>& parameter,
                                                           Poco::SharedPtr<Poco::SynchronizedObject> sync)
  : DataWaitMessageBase(std::move(sync)), m_parameter(parameter)
{
}

XODSubscriptionUpdateMessage::~XODSubscriptionUpdateMessage() = default;

void XODSubscriptionUpdateMessage::processData()
{
  // The result and the notification land in the shared Parameter, and the requester copies them
  // out only after it was woken.
  m_parameter->result = Mapping::MappingServiceSubscrTrigger::fetchDataSync(
    m_parameter->cache, m_parameter->subscription, m_parameter->notification);
}

}  // namespace Zuno
