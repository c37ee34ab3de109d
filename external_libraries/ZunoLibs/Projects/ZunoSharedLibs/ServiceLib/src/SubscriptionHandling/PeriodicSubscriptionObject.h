#pragma once

#include <cstdint>

#include "SubscriptionHandling/SubscriptionObject.h"

namespace Zuno {
namespace Service {

/// The subscription that notifies its client once per "interval", whether or not the data
/// changed: each period it sends the newest answer it knows (the data of the newest reported
/// change, else the last one sent) with a new "timestamp". It stays on its updater's schedule
/// while it is attached; reported changes only replace what the next period sends, and only
/// with data of a newer change (each change is counted before its data is loaded), so that data
/// loaded for an older change, or a load that failed, never replaces newer data. The answer it
/// keeps is the one its group shares (SharedNotification): periodic subscriptions to one page
/// keep one answer, not one each. Its first period comes after its initial update; a period
/// that finds no room in the send queue waits for it. An ended subscription loads and sends
/// nothing more.
///
/// Threads: subscribedDataChanged on the thread that reports a change (it loads before it
/// takes the lock), tryToSendUpdate on the updater's thread (under m_mutex of the base, which
/// guards the members below, while it writes to the WebSocket), handleNewScheduler under
/// m_mutex on the thread that attaches or detaches it (then the updater's lock).
class PeriodicSubscriptionObject : public SubscriptionObject
{
public:
  PeriodicSubscriptionObject(const Net::WebSocketProxy& connection, const Command::WebSocketRequestObject& request);
  ~PeriodicSubscriptionObject() override;

  /// Keeps the group's answer (or, without one, freshly loaded data) for the next period;
  /// sends and schedules nothing.
  SharedNotificationPtr subscribedDataChanged(const SharedNotificationPtr& changed) override QEV_EXCLUDES(m_mutex);
  /// Sends the newest notification when the period is due; false, so the updater keeps the
  /// subscription, unless it has ended (true: nothing more to do).
  bool tryToSendUpdate() override QEV_EXCLUDES(m_mutex);

  /// Microseconds until the next period is due; 0 when it is due.
  Poco::Clock::ClockDiff nextPeriodicUpdate() const QEV_EXCLUDES(m_mutex);
  /// The answer the next period sends (empty before there is one).
  SharedNotificationPtr getLatestData() const QEV_EXCLUDES(m_mutex);

private:
  Poco::UInt32 getIdleTimeLocked() const override QEV_REQUIRES(m_mutex);
  bool canSendNowLocked() const override QEV_REQUIRES(m_mutex);
  /// Attaching queues the subscription at once.
  void handleNewScheduler() const override QEV_REQUIRES(m_mutex) { scheduleLocked(); }
  /// An answer sent (the initial one) becomes the latest unless a newer change brought one.
  void sentLocked(const SharedNotificationPtr& notification, std::uint64_t stamp) override QEV_REQUIRES(m_mutex);
  /// Keeps the answer as the latest when it is data of a newer change than the one kept.
  void keepLocked(const SharedNotificationPtr& notification, std::uint64_t stamp) QEV_REQUIRES(m_mutex);

  const Poco::Clock::ClockDiff m_interval;
  SharedNotificationPtr m_latestData QEV_GUARDED_BY(m_mutex);
  /// The change whose data m_latestData is.
  std::uint64_t m_latestStamp QEV_GUARDED_BY(m_mutex) = 0;
};

}  // namespace Service
}  // namespace Zuno
