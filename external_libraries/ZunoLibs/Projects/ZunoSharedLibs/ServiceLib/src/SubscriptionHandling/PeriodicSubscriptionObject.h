#pragma once

#include <cstdint>

#include "SubscriptionHandling/SubscriptionObject.h"

namespace Zuno {
namespace Service {

/// The subscription that notifies its client once per "interval", whether or not the data
/// changed: each period it loads the newest answer (its group's, when another of the group has
/// loaded since the last change) and sends it with a new "timestamp". It keeps no answer between
/// periods, so that what it costs does not grow with what it sends; subscriptions to one page
/// whose periods fall together load it once. It stays on its updater's schedule while it is
/// attached; reported changes leave it nothing to do, since a period loads anyway. Its first
/// period comes after its initial update; a period that finds no room in the send queue waits
/// for it, loading nothing meanwhile; a period whose data cannot be loaded is loaded again after
/// the retry wait, and so are elements (autosubscribe) whose list could not be loaded, also
/// before the next period. An ended subscription loads and sends nothing more.
///
/// Threads: subscribedDataChanged on the thread that reports a change, tryToSendUpdate on the
/// updater's thread (it loads without the lock, m_mutex of the base, and writes to the
/// WebSocket with it held), handleNewScheduler under m_mutex on the thread that attaches or
/// detaches it (then the updater's lock).
class PeriodicSubscriptionObject : public SubscriptionObject
{
public:
  PeriodicSubscriptionObject(const Net::WebSocketProxy& connection, const Command::WebSocketRequestObject& request);
  ~PeriodicSubscriptionObject() override;

  /// Nothing but queueing it when its elements are due (autosubscribe): the next period loads
  /// the newest data.
  void subscribedDataChanged(ChangeOrigin origin) override QEV_EXCLUDES(m_mutex);
  /// Loads and sends the newest data when the period is due and the send queue has room; false,
  /// so the updater keeps the subscription, unless it has ended (true: nothing more to do).
  bool tryToSendUpdate() override QEV_EXCLUDES(m_mutex);

  /// Microseconds until the next period is due; 0 when it is due.
  Poco::Clock::ClockDiff nextPeriodicUpdate() const QEV_EXCLUDES(m_mutex);

private:
  Poco::UInt32 getIdleTimeLocked() const override QEV_REQUIRES(m_mutex);
  bool canSendNowLocked() const override QEV_REQUIRES(m_mutex);
  /// Attaching queues the subscription at once.
  void handleNewScheduler() const override QEV_REQUIRES(m_mutex) { scheduleLocked(); }
  void sentLocked(const SharedNotificationPtr& /*notification*/) override QEV_REQUIRES(m_mutex) {}

  const Poco::Clock::ClockDiff m_interval;
};

}  // namespace Service
}  // namespace Zuno
