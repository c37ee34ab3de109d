#pragma once

#include <Poco/SharedPtr.h>

#include "Mapping/MappingServiceSubscrTrigger.h"

namespace Zuno {
namespace TQService {

class TQServiceJSONDataCache;

/// The subscription trigger of the application's own service, on its database. The
/// application publishes it in the service locator under this type, where the object API's
/// messages report their changes.
///
/// Threads: as MappingServiceSubscrTrigger. The MessageSync must outlive the trigger; the
/// trigger keeps the database alive.
class SubscrTriggerTQService : public Mapping::MappingServiceSubscrTrigger
{
public:
  SubscrTriggerTQService(Util::MessageSync& messageSync, const Poco::SharedPtr<TQServiceJSONDataCache>& dataCache);
  ~SubscrTriggerTQService() override;

  JSONDataCache::JSONDataCache* getDataCache() const override;

private:
  Poco::SharedPtr<TQServiceJSONDataCache> m_keptDataCache;
  TQServiceJSONDataCache* m_dataCache;
};

}  // namespace TQService
}  // namespace Zuno
