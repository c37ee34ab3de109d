#pragma once

#include <atomic>
#include <chrono>

#include "SubscriptionHandling/SubscriptionTrigger.h"

namespace Zuno {
namespace Command {
class UrlPath;
}
namespace JSONDataCache {
class JSONDataCache;
}
namespace Util {
class MessageSync;
}

namespace Mapping {

/// The subscription trigger of a service database: whether a new subscription names an
/// existing service, resource or element, and the data of a notification, both from the
/// database.
///
/// Threads: called from the subscription engine's threads. The database is only touched on
/// the service's data thread: from any other thread the work is queued as a wait-message
/// (priority 15 for a check, 20 for a fetch) and the caller waits for it at most the wait
/// limit (5000 ms unless set otherwise): a fetch without an answer in time fails, a new
/// subscription that cannot be checked is refused as unavailable, each with an error line, and
/// the late message works on copies of its own. On the data thread itself the work runs
/// directly. No lock of its own; the wait limit is atomic. The cache must outlive the data
/// thread.
class MappingServiceSubscrTrigger : public Service::SubscriptionTrigger
{
public:
  /// Neither is owned; the cache may be null.
  MappingServiceSubscrTrigger(Util::MessageSync& messageSync, JSONDataCache::JSONDataCache* dataCache);
  ~MappingServiceSubscrTrigger() override;

  /// Fills the notification from the subscription's query on the port it arrived on; true to
  /// send it. An element that no longer exists is sent as the error 410 "element has gone". The
  /// Warning and Error lines of the load pass only as the subscription's log limit (if any) lets
  /// them.
  /// A load for what the application wrote goes at Util::MESSAGE_PRIO_APPLICATION_LOAD.
  bool fetchData(const Service::SubscriptionRequest& subscription, Command::WebSocketResponseObject& notification,
                 Service::ChangeOrigin origin) const override;
  /// Cancels a subscription that names nothing (404) or that has no database to read or whose
  /// target the data thread could not check (503).
  void checkNewSubscription(Service::SubscriptionSubscribingEventPayload& payload) override;

  /// The service's database; the trigger always reaches it through this.
  virtual JSONDataCache::JSONDataCache* getDataCache() const;

  /// How long a caller waits for the data thread (at least 1 ms).
  static constexpr std::chrono::milliseconds DEFAULT_WAIT_LIMIT{5000};
  void setWaitLimit(std::chrono::milliseconds limit);
  std::chrono::milliseconds getWaitLimit() const;

  /// Whether the URL names an existing service, resource or element (false also when that
  /// could not be checked).
  bool verifySubscriptionDest(JSONDataCache::JSONDataCache& cache, const Command::UrlPath& url) const;

  /// The same work, on the data thread.
  static bool fetchDataSync(JSONDataCache::JSONDataCache& cache, const Service::SubscriptionRequest& subscription,
                            Command::WebSocketResponseObject& notification);
  static bool verifySubscriptionDestSync(JSONDataCache::JSONDataCache& cache, const Command::UrlPath& url);

private:
  /// Whether the caller is the service's data thread.
  bool onDataThread() const;
  /// Whether the URL names something into exists; false when the data thread could not be asked.
  bool checkTarget(JSONDataCache::JSONDataCache& cache, const Command::UrlPath& url, bool& exists) const;

  Util::MessageSync& m_messageSync;
  JSONDataCache::JSONDataCache* m_dataCache;
  std::atomic<long> m_waitLimitMs{DEFAULT_WAIT_LIMIT.count()};
};

}  // namespace Mapping
}  // namespace Zuno
