#pragma once

#include <Poco/Notification.h>

#include "Util/IUncopyable.h"

namespace Zuno {
namespace Util {

/// Priority of a data message: a lower value is served first, equal values in arrival order.
enum MESSAGE_PRIO : int
{
  MESSAGE_PRIO_SUBSCRIPTION_CHECK = 15,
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
