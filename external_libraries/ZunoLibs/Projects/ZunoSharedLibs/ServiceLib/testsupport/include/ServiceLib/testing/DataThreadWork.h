#pragma once
// Work handed to a service's data thread in tests, as the service hosting hands it requests.

#include <functional>
#include <utility>

#include <Poco/SharedPtr.h>
#include <Poco/SynchronizedObject.h>

#include "Message/DataWaitMessageBase.h"
#include "Message/MessageSync.h"

namespace Zuno {
namespace Service {
namespace testing {

/// Runs its work on the data thread; a sender waiting on done is released once the work has run,
/// or once the data thread has dropped it unrun (stopped meanwhile).
class DataThreadWork : public Util::DataWaitMessageBase
{
public:
  DataThreadWork(Poco::SharedPtr<Poco::SynchronizedObject> done, std::function<void()> work)
    : DataWaitMessageBase(std::move(done)), m_work(std::move(work))
  {
  }
  void processData() override { m_work(); }

private:
  std::function<void()> m_work;
};

/// Queues the work and waits for it without a time limit; false, with nothing run, when the data
/// thread refuses it.
inline bool runOnDataThread(Util::MessageSync& dataThread, std::function<void()> work)
{
  Poco::SharedPtr<Poco::SynchronizedObject> done = new Poco::SynchronizedObject();
  DataThreadWork* message = new DataThreadWork(done, std::move(work));
  if (!dataThread.enqueueDataMessage(message, Util::MESSAGE_PRIO_DATA))
  {
    message->release();
    return false;
  }
  done->wait();
  return true;
}

}  // namespace testing
}  // namespace Service
}  // namespace Zuno
