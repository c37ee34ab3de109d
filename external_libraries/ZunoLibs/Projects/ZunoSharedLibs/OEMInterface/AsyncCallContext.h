#pragma once

#include <atomic>

#include <Poco/BasicEvent.h>
#include <Poco/Mutex.h>

#include "OEMInterface/BindContext.h"
#include "OEMInterface/TypedOEMCallbackCaller.h"

namespace OEMInterface {

/// What the caller of an asynchronous host request holds: the request's callback access and
/// visitor (shown each host entry before it is called) and its completion.
template <typename T>
class AsyncCallContext : public TypedOEMCallbackCaller<T, void>, public BindContext
{
public:
  /// Marks the entry as belonging to this request. Show it copies of table entries only (as
  /// copyCallbacks gives them), so that no table entry points at a finished request.
  void visitCall(const UntypedCallbackEntry& entry) override = 0;

  /// True once the response has been delivered.
  bool isCompleted() const { return completed.load(); }

  /// Raised once the response has been delivered, on the host's thread.
  Poco::BasicEvent<AsyncCallContext*, Poco::FastMutex> completedEvent;

protected:
  ~AsyncCallContext() override = default;

  std::atomic<bool> completed{false};
};

}  // namespace OEMInterface
