#pragma once

#include <Poco/SharedPtr.h>
#include <Poco/SynchronizedObject.h>

#include "Command/UrlPath.h"
#include "Message/DataWaitMessageBase.h"

namespace Zuno {
namespace JSONDataCache {
class JSONDataCache;
}

/// Checks on the data thread that a subscribed URL names something of the database, into a
/// result shared with the requester, then wakes the requester. The message keeps its own copy
/// of the URL and its share of the result, since a requester whose wait ran out no longer
/// holds them; the cache must outlive the data thread.
class XODSubscriptionVerifyMessage : public Util::DataWaitMessageBase
{
public:
  XODSubscriptionVerifyMessage(JSONDataCache::JSONDataCache& cache, const Command::UrlPath& url,
                               Poco::SharedPtr<Poco::SynchronizedObject> sync, const Poco::SharedPtr<bool>& result);

  void processData() override;

protected:
  ~XODSubscriptionVerifyMessage() override;

private:
  JSONDataCache::JSONDataCache& m_cache;
  const Command::UrlPath m_url;
  Poco::SharedPtr<bool> m_result;
};

}  // namespace Zuno
