#pragma once

#include <cstdint>
#include <optional>

#include "SubscriptionHandling/SubscriptionObject.h"

namespace Zuno {
namespace Service {

/// The subscription that notifies its client when the subscribed data changes: at most one
/// notification per update limit (the "updatelimit", 30 ms by default), carrying the newest
/// data, and none when the data compares equal to what the client got last. What it may not
/// send yet it parks (the answer its group shares) and leaves to the updater. A list (the
/// service list, a service, a resource) counts as changed when items come, go or move; a single
/// object when its members change; either when its "paging" block changes. Of what it sent it
/// keeps only the fingerprint (NotificationFingerprint) under its rule, worked out once per
/// answer for the whole group. Registered with the process-wide load surveillance for its whole
/// life.
///
/// Newest data wins: each reported change is counted before any data is loaded for it, and a
/// load is stamped with the count it began at. Data whose stamp is older than the newest change
/// (loaded by the updater while a change came) is never sent or parked; the change's own data,
/// or a load the updater makes next, serves it. A change ends pending only with data of the
/// newest change, so after the changes stop the client's last notification is the data a GET
/// answers, sent once.
///
/// A load that fails (the data thread does not answer in time, the query fails) ends nothing:
/// the change stays pending and the updater loads again, after a wait that doubles with every
/// further failure, from RETRY_WITHOUT_DATA_MS up to LOAD_RETRY_MAX_MS. Data that tells the
/// element has gone (the error the data source fills in) is data, sent like any other. An ended
/// subscription loads and sends nothing more.
///
/// Threads: subscribedDataChanged on the thread that reports a change, tryToSendUpdate on the
/// updater's thread; both load data only without the lock (m_mutex of the base, which guards
/// the members below). TOTAL_END and RESET reach the surveillance with m_mutex held (then the
/// surveillance's lock), the other surveillance events without it.
class OnChangeSubscriptionObject : public SubscriptionObject
{
public:
  /// Longest wait before a pending change whose data could not be loaded is loaded again.
  static constexpr Poco::UInt32 LOAD_RETRY_MAX_MS = 1000;

  OnChangeSubscriptionObject(const Net::WebSocketProxy& connection, const Command::WebSocketRequestObject& request);
  ~OnChangeSubscriptionObject() override;

  /// Sends the change at once when the update limit has passed and the data differs;
  /// otherwise marks it pending and schedules the subscription. Without an answer from the
  /// group it loads the data itself, but only when it may send now.
  SharedNotificationPtr subscribedDataChanged(const SharedNotificationPtr& changed) override QEV_EXCLUDES(m_mutex);
  /// Offers the parked notification again, or loads fresh data; false while the update limit
  /// still runs, before the initial update, or when the data could not be loaded.
  bool tryToSendUpdate() override QEV_EXCLUDES(m_mutex);

  /// Whether the answer differs from the last one sent (nothing sent yet: it does).
  bool isNewNotification(const SharedNotificationPtr& data) const QEV_EXCLUDES(m_mutex);
  /// Sends, skips (unchanged data) or parks (update limit still running, or no room in the
  /// send queue: false) the answer of a pending change, taken as data of the newest change;
  /// true when nothing is pending any more.
  bool sendUpdate(const SharedNotificationPtr& data) QEV_EXCLUDES(m_mutex);

private:
  Poco::UInt32 getIdleTimeLocked() const override QEV_REQUIRES(m_mutex);
  bool canSendNowLocked() const override QEV_REQUIRES(m_mutex);
  void handleNewScheduler() const override QEV_REQUIRES(m_mutex) {}

  void sentLocked(const SharedNotificationPtr& notification, std::uint64_t stamp) override QEV_REQUIRES(m_mutex);

  bool isNewNotificationLocked(const SharedNotificationPtr& data) const QEV_REQUIRES(m_mutex);
  /// sendUpdate for data of the newest change.
  bool sendUpdateLocked(const SharedNotificationPtr& data) QEV_REQUIRES(m_mutex);
  /// Counts a load that failed (empty), or ends the count with one that succeeded.
  void countLoadLocked(const SharedNotificationPtr& loaded) QEV_REQUIRES(m_mutex);
  /// The least wait before a pending change without data is loaded again.
  Poco::UInt32 loadRetryWaitLocked() const QEV_REQUIRES(m_mutex);

  const Poco::Clock::ClockDiff m_updateLimit;
  const NotificationFingerprint::Rule m_rule;
  bool m_updatePending QEV_GUARDED_BY(m_mutex) = false;
  /// Data of the newest change, parked while the update limit runs or the send queue has no
  /// room for it; a new change drops it.
  SharedNotificationPtr m_pendingData QEV_GUARDED_BY(m_mutex);
  /// The fingerprint of the last answer sent; none before the first, or when the answer had
  /// none (then the next one is new whatever it holds).
  std::optional<NotificationFingerprint> m_lastFingerprint QEV_GUARDED_BY(m_mutex);
  /// Loads of change data that failed one after the other.
  Poco::UInt32 m_failedLoads QEV_GUARDED_BY(m_mutex) = 0;
};

}  // namespace Service
}  // namespace Zuno
