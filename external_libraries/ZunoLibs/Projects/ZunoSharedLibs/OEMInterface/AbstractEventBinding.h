#pragma once

#include <atomic>

#include <Poco/SharedPtr.h>

#include "OEMInterface/DelegateUnbinder.h"
#include "OEMInterface/GenericDelegate.h"
#include "OEMInterface/IVisitor.h"
#include "OEMInterface/Scoped_logger.h"

namespace OEMInterface {

class OEMDispatcher;

/// Base of every binding of a library delegate to a dispatcher event: the caller's delegate,
/// the one unbinder of the binding's handler, and the forgetting of a dispatcher that goes.
///
/// Threads: handlers run on the host's thread; the binding is released on the caller's. A
/// binding and its dispatcher must not be destroyed on two threads at once.
class AbstractEventBinding : public IVisitor
{
public:
  AbstractEventBinding(OEMDispatcher* dispatcher, GenericDelegate delegate);
  ~AbstractEventBinding() override;

  AbstractEventBinding(const AbstractEventBinding&) = delete;
  AbstractEventBinding& operator=(const AbstractEventBinding&) = delete;

  /// Records the context of the entry shown.
  void visitCall(const UntypedCallbackEntry& entry) override;

  virtual void bind() = 0;

  /// Takes the handler off the event and stops listening for the dispatcher's end.
  void unbind();

  /// Called while the dispatcher is destroyed: unbinds and forgets the dispatcher.
  virtual void onDispatcherDestroyed(OEMDispatcher*& dispatcher);

protected:
  /// One line for the host's log through the dispatcher (none once the dispatcher is gone).
  Scoped_logger<OEMDispatcher> hostLine(_tag_zuno_log_levels level) const
  {
    return Scoped_logger<OEMDispatcher>(level, dispatcher.load());
  }

  std::atomic<const void*> hostContext{nullptr};
  std::atomic<OEMDispatcher*> dispatcher;
  GenericDelegate delegate;
  Poco::SharedPtr<IDelegateUnbinder> unbinder;
};

}  // namespace OEMInterface
