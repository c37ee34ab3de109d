/*
 * Runs a new subscription's target check on the data thread for a requester on another thread,
 * reporting back through a shared bool.
 */
#include "Mapping/XODSubscriptionVerifyMessage.h"

#include "Mapping/MappingServiceSubscrTrigger.h"

namespace Zuno {

XODSubscriptionVerifyMessage::XODSubscriptionVerifyMessage(JSONDataCache::JSONDataCache& cache,
                                                           const Command::UrlPath& url,
                                                           Poco::SharedPtr<Poco::SynchronizedObject> sync,
                                                           const Poco::SharedPtr<bool>& result)
  : DataWaitMessageBase(std::move(sync)), m_cache(cache), m_url(url), m_result(result)
{
}

XODSubscriptionVerifyMessage::~XODSubscriptionVerifyMessage() = default;

void XODSubscriptionVerifyMessage::processData()
{
  *m_result = Mapping::MappingServiceSubscrTrigger::verifySubscriptionDestSync(m_cache, m_url);
}

}  // namespace Zuno
