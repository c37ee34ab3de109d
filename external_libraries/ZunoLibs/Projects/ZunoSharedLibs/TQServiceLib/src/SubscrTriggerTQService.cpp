/*
 * Binds the mapping subscription trigger to the service's own cache. It holds a shared reference
 * that keeps the cache alive, and a raw pointer that getDataCache returns.
 */
#include "SubscrTriggerTQService.h"

#include "TQServiceJSONDataCache.h"

namespace Zuno {
namespace TQService {

// m_dataCache is declared after m_keptDataCache, so it is initialized from the pointer already
// stored.
SubscrTriggerTQService::SubscrTriggerTQService(Util::MessageSync& messageSync,
                                               const Poco::SharedPtr<TQServiceJSONDataCache>& dataCache)
  : Mapping::MappingServiceSubscrTrigger(messageSync, nullptr),
    m_keptDataCache(dataCache),
    m_dataCache(m_keptDataCache.get())
{}

SubscrTriggerTQService::~SubscrTriggerTQService() = default;

JSONDataCache::JSONDataCache* SubscrTriggerTQService::getDataCache() const
{
  return m_dataCache;
}

}  // namespace TQService
}  // namespace Zuno
