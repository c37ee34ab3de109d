#pragma once

#include <Poco/SharedPtr.h>
#include <Poco/SynchronizedObject.h>

#include "Message/DataWaitMessageBase.h"

namespace Zuno {
namespace Command {
class UrlPath;
}
namespace JSONDataCache {
class JSONDataCache;
}

/// Checks on the data thread that a subscribed URL names something of the database, into the
/// requester's bool, then wakes the requester. The requester keeps the cache, the URL and the
/// bool alive until it is woken.
class XODSubscriptionVerifyMessage : public Util::DataWaitMessageBase
{
public:
  XODSubscriptionVerifyMessage(JSONDataCache::JSONDataCache& cache, const Command::UrlPath& url,
                               Poco::SharedPtr<Poco::SynchronizedObject> sync, bool* result);

  void processData() override;

protected:
  ~XODSubscriptionVerifyMessage() override;

private:
  JSONDataCache::JSONDataCache& m_cache;
  const Command::UrlPath& m_url;
  bool& m_result;
};

}  // namespace Zuno
