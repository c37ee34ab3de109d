#pragma once

#include <Poco/Notification.h>

#include "Util/IUncopyable.h"

namespace Zuno {
namespace Util {

/// Priority of a data message: a lower value is served first, equal values in arrival order.
enum MESSAGE_PRIO : int
{
  /// The application's own work on its service's data (the mirror of what it decided): ahead of
  /// every client, so that what it writes waits for the message in hand only, however many
  /// clients' loads and requests are queued. What the application queues comes at its own rate,
  /// a caller at a time waiting for its work, so the clients are not starved by it.
  MESSAGE_PRIO_APPLICATION = 10,
  /// The loads of the subscriptions that what the application wrote concerns: after its writes,
  /// ahead of every client. Each subscription updater loads one at a time and waits for it, so
  /// the clients' messages queued meanwhile run between two of them.
  MESSAGE_PRIO_APPLICATION_LOAD = 12,
  MESSAGE_PRIO_SUBSCRIPTION_CHECK = 15,
  /// Clients' requests and the loads of their subscriptions, which take turns among themselves.
  MESSAGE_PRIO_DATA = 20,
};

/// A piece of work on a service's data, run on the service's data thread. Reference counted:
/// the queue and the data thread hold references.
class DataMessageBase : public IUncopyable, public Poco::Notification
{
public:
  /// The work itself; runs on the data thread while the queue is open.
  virtual void processData() = 0;
  /// Runs on the data thread after processData, or instead of it once the queue is closed.
  virtual void destroyData() {}
  /// False only for a message whose work reads the service's data and changes nothing of it
  /// (a GET answer): it leaves what was derived from the data valid (MessageSync::changeCount).
  /// Asked on the data thread, before processData.
  virtual bool changesData() const { return true; }

protected:
  ~DataMessageBase() override = default;
};

}  // namespace Util
}  // namespace Zuno
