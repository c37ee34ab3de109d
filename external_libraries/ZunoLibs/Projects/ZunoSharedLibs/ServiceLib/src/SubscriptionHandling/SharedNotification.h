#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <Poco/SharedPtr.h>
#include <Poco/Types.h>

#include "SubscriptionHandling/NotificationFingerprint.h"
#include "ThreadSafety/Mutex.h"

namespace Zuno {
namespace Command {
class WebSocketResponseObject;
}

namespace Service {

class SharedNotification;

/// A notification as the data source fills it; once it is shared (SharedNotification), nobody
/// changes it any more.
using NotificationPtr = Poco::SharedPtr<Command::WebSocketResponseObject>;
/// One answer, shared by every subscription of a group (equal path and query) that sends it.
using SharedNotificationPtr = std::shared_ptr<const SharedNotification>;

/// One answer of the subscribed data, shared by the subscriptions whose answer it is: the
/// subscriptions of one group differ only in their "event" (a fragment of their own), so one
/// loaded notification serves them all. What each of them needs of it is worked out once, at
/// the first call, and kept with the answer: its fingerprint under each comparison rule, and
/// its JSON text member by member without the "event", into which each subscription's event is
/// put (escaped as Poco's stringifier does; the members stand in ascending name order, as a
/// Poco object writes them).
///
/// Threads: built on one thread; from then on the notification is only read, on any thread.
/// m_mutex guards the lazily worked out members; the work is done under it, and it calls out
/// to nothing but the JSON library on the answer's own, unshared values. The notification's
/// nested values are rendered only under m_mutex, once (rendering a Poco object sets its flag
/// of unicode escaping, so two renderings at once would race on it).
class SharedNotification
{
public:
  /// Takes the notification (not null), which nobody changes any more.
  explicit SharedNotification(NotificationPtr notification);

  SharedNotification(const SharedNotification&) = delete;
  SharedNotification& operator=(const SharedNotification&) = delete;

  const Command::WebSocketResponseObject& notification() const { return *m_notification; }

  /// The fingerprint under the rule, worked out at the first call.
  std::optional<NotificationFingerprint> fingerprint(NotificationFingerprint::Rule rule) const QEV_EXCLUDES(m_mutex);

  /// The JSON text with the event given as "event" and, when a time stamp is given, that as
  /// "timestamp" (the answer's own otherwise; one is added to an answer without).
  std::string text(const std::string& event, std::optional<Poco::Int64> timestamp = std::nullopt) const
    QEV_EXCLUDES(m_mutex);

private:
  /// One member: its name and its text as it stands in the JSON object ("name":value).
  using Member = std::pair<std::string, std::string>;

  const NotificationPtr m_notification;
  mutable qev::Mutex m_mutex;
  mutable std::optional<std::optional<NotificationFingerprint>> m_fingerprints[2] QEV_GUARDED_BY(m_mutex);
  /// The members but "event", in ascending name order; rendered at the first text.
  mutable std::optional<std::vector<Member>> m_members QEV_GUARDED_BY(m_mutex);
  /// The escaping option of the notification's object.
  mutable int m_options QEV_GUARDED_BY(m_mutex) = 0;
};

}  // namespace Service
}  // namespace Zuno
