#pragma once

#include <cstdint>
#include <optional>

#include "SubscriptionHandling/SubscriptionObject.h"

namespace Zuno {
namespace Service {

/// The subscription that notifies its client when the subscribed data changes: at most one
/// notification per update limit (the "updatelimit", 30 ms by default), carrying the newest
/// data, and none when the data compares equal to what the client got last. A list (the
/// service list, a service, a resource) counts as changed when items come, go or move; a single
/// object when its members change; either when its "paging" block changes. Of what it sent it
/// keeps only the fingerprint (NotificationFingerprint) under its rule, worked out once per
/// answer for the whole group. Registered with the process-wide load surveillance for its whole
/// life.
///
/// A change only marks it pending and queues it at the updater (subscribedDataChanged); the
/// updater serves the mark (tryToSendUpdate) once the update limit has passed and the send
/// queue has room: it loads the newest data then (its group's, when another of the group has
/// loaded since the change), compares and sends. Changes while it waits are one mark.
///
/// Newest data wins: each reported change is counted, and a load is stamped with the count it
/// began at. Data loaded while a newer change came is still sent when it differs (it is newer
/// than anything sent before), but the mark stays for the newer change, so after the changes
/// stop the client's last notification is the data a GET answers.
///
/// A load that fails (the data thread does not answer in time, the query fails) ends nothing:
/// the mark stays and the updater loads again, after a wait that doubles with every further
/// failure, from RETRY_WITHOUT_DATA_MS up to LOAD_RETRY_MAX_MS; the same holds for the elements
/// of a collection (autosubscribe) whose list could not be loaded. Data that tells the element has
/// gone (the error the data source fills in) is data, sent like any other. An ended
/// subscription loads and sends nothing more.
///
/// Threads: subscribedDataChanged on the thread that reports a change, tryToSendUpdate on the
/// updater's thread, which loads data only without the lock (m_mutex of the base, which guards
/// the members below). The surveillance is told of a change, of a cycle's end and of a reset
/// with m_mutex held (then the surveillance's lock), of the load without it.
class OnChangeSubscriptionObject : public SubscriptionObject
{
public:
  OnChangeSubscriptionObject(const Net::WebSocketProxy& connection, const Command::WebSocketRequestObject& request);
  ~OnChangeSubscriptionObject() override;

  /// Marks the change and queues the subscription at its updater; a change while a mark is
  /// pending that the updater holds is counted only (the updater tries it with the newest data),
  /// unless it makes the mark urgent.
  void subscribedDataChanged(ChangeOrigin origin) override QEV_EXCLUDES(m_mutex);
  /// Serves the mark: false while the update limit still runs, before the initial update, while
  /// the send queue has no room or when the data could not be loaded; true once nothing is
  /// marked any more.
  bool tryToSendUpdate() override QEV_EXCLUDES(m_mutex);

  /// Whether the answer differs from the last one sent (nothing sent yet: it does).
  bool isNewNotification(const SharedNotificationPtr& data) const QEV_EXCLUDES(m_mutex);
  /// Sends or skips (unchanged data) the answer for the mark, taken as data of the newest
  /// change; false, and the mark stays, while the update limit runs or the send queue has no
  /// room for it; true when nothing is marked any more.
  bool sendUpdate(const SharedNotificationPtr& data) QEV_EXCLUDES(m_mutex);

private:
  Poco::UInt32 getIdleTimeLocked() const override QEV_REQUIRES(m_mutex);
  bool canSendNowLocked() const override QEV_REQUIRES(m_mutex);
  void handleNewScheduler() const override QEV_REQUIRES(m_mutex) {}

  void sentLocked(const SharedNotificationPtr& notification) override QEV_REQUIRES(m_mutex);

  bool isNewNotificationLocked(const SharedNotificationPtr& data) const QEV_REQUIRES(m_mutex);
  /// sendUpdate for data loaded at the change count stamp; the mark ends only with data of the
  /// newest change.
  bool sendUpdateLocked(const SharedNotificationPtr& data, std::uint64_t stamp) QEV_REQUIRES(m_mutex);

  const Poco::Clock::ClockDiff m_updateLimit;
  const NotificationFingerprint::Rule m_rule;
  /// The mark: a change was reported and has not been served yet.
  bool m_updatePending QEV_GUARDED_BY(m_mutex) = false;
  /// The updater took the mark: it holds the subscription until the mark is served (it gives a
  /// subscription up only after a try that found nothing marked), so a further change of the
  /// mark need not queue it again.
  bool m_markHeld QEV_GUARDED_BY(m_mutex) = false;
  /// The fingerprint of the last answer sent; none before the first, or when the answer had
  /// none (then the next one is new whatever it holds).
  std::optional<NotificationFingerprint> m_lastFingerprint QEV_GUARDED_BY(m_mutex);
};

}  // namespace Service
}  // namespace Zuno
