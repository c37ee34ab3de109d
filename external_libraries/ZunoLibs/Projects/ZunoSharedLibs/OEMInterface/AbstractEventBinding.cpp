/*
 * Links a caller's delegate to a dispatcher event and tracks the dispatcher's lifetime through its
 * dispatcherDestroyedEvent. unbind is called from both the destructor and the dispatcher's end.
 */
#include "OEMInterface/AbstractEventBinding.h"

#include "OEMInterface/OEMDispatcher.h"

namespace OEMInterface {

AbstractEventBinding::AbstractEventBinding(OEMDispatcher* owner, GenericDelegate callerDelegate)
  : dispatcher(owner), delegate(std::move(callerDelegate))
{
  owner->dispatcherDestroyedEvent += Poco::delegate(this, &AbstractEventBinding::onDispatcherDestroyed);
}

AbstractEventBinding::~AbstractEventBinding()
{
  unbind();
  dispatcher = nullptr;
  delegate.clear();
  unbinder = nullptr;
}

void AbstractEventBinding::visitCall(const UntypedCallbackEntry& entry)
{
  hostContext = entry.context;
}

void AbstractEventBinding::unbind()
{
  OEMDispatcher* owner = dispatcher.load();
  // While the dispatcher lives, the handler is removed through the unbinder.
  if (owner != nullptr)
  {
    owner->dispatcherDestroyedEvent -= Poco::delegate(this, &AbstractEventBinding::onDispatcherDestroyed);
    if (!unbinder.isNull())
    {
      unbinder->unbind();
    }
  }
  else if (!unbinder.isNull())
  {
    // Once the dispatcher is gone, the unbinder is told to skip its event.
    unbinder->skip();
  }
  unbinder = nullptr;
}

void AbstractEventBinding::onDispatcherDestroyed(OEMDispatcher*& /*destroyed*/)
{
  unbind();
  dispatcher = nullptr;
}

}  // namespace OEMInterface
