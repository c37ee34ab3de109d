/*
 * Ties one asynchronous host request to a delegate. The constructor draws a fresh request id. bind
 * adds asyncResponseReceived to the dispatcher's asyncResponseEvent and keeps a DelegateUnbinder,
 * which the destructor uses through unbind. visitCall records the host context and callback id of
 * the entry the request goes out on. The first response with the binding's id takes the handler
 * off the event, is copied into a P for the delegate, marks the context completed and raises
 * completedEvent. With a null dispatcher, bind does nothing and the callback lookups return empty
 * lists.
 */
#pragma once

#include <atomic>
#include <cstdint>
#include <typeinfo>
#include <vector>

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>

#include "OEMInterface/AbstractEventBinding.h"
#include "OEMInterface/AsyncCallContext.h"
#include "OEMInterface/OEMDispatcher.h"
#include "OEMInterface/Scoped_logger.h"

namespace OEMInterface {

/// The process-wide source of request ids of asynchronous host requests (0, 1, 2, ...).
RequestId_t drawRequestId();

/// Ties one asynchronous host request to a caller's delegate of payload P: the response with
/// the binding's request id is delivered once, then the binding stops listening.
///
/// Threads: made and shown entries on the caller's thread; responses arrive on the host's
/// thread. A response racing with the last release backs off (see BindContext).
template <typename P, typename T>
class OEMRequestResponseEventBinding : public AsyncCallContext<T>,
                                       public AbstractEventBinding,
                                       public CallbackEntryBase::IRequestCallContext
{
public:
  OEMRequestResponseEventBinding(OEMDispatcher* dispatcher, const Poco::SharedPtr<Poco::AbstractDelegate<P>>& delegate,
                                 std::uint32_t requestType)
    : AbstractEventBinding(dispatcher, GenericDelegate(delegate)), m_requestId(drawRequestId())
  {
    // requestType is not declared in this class, so it is set in the body rather than in the
    // initializer list.
    this->requestType = requestType;
  }

  void bind() override
  {
    // dispatcher is read once, and a null owner leaves the binding unbound.
    OEMDispatcher* owner = dispatcher.load();
    if (owner == nullptr)
    {
      return;
    }
    owner->asyncResponseEvent += Poco::delegate(this, &OEMRequestResponseEventBinding::asyncResponseReceived);
    unbinder = new DelegateUnbinder<AsyncResponsePayload<void>, OEMRequestResponseEventBinding>(
      &owner->asyncResponseEvent, this, &OEMRequestResponseEventBinding::asyncResponseReceived);
  }

  std::vector<UntypedCallbackEntry>& getCallbacks(CallbackID_t id) override
  {
    OEMDispatcher* owner = dispatcher.load();
    // A reference has to be returned even without a dispatcher, so the empty member list is
    // returned.
    return owner != nullptr ? owner->getCallbacks(id) : m_noCallbacks;
  }

  std::vector<UntypedCallbackEntry> copyCallbacks(CallbackID_t id) override
  {
    OEMDispatcher* owner = dispatcher.load();
    return owner != nullptr ? owner->copyCallbacks(id) : std::vector<UntypedCallbackEntry>();
  }

  void visitCall(const UntypedCallbackEntry& entry) override
  {
    hostContext = entry.context;
    m_visitedCallbackId = entry.callbackId;
    // Links the entry back to this binding as its request context.
    entry.requestCallContext = this;
  }

  RequestId_t getRequestId() const override { return m_requestId; }

  void asyncResponseReceived(AsyncResponsePayload<void>& response)
  {
    const CallbackID_t visited = m_visitedCallbackId.load();
    // Only a binding that visitCall showed the async-request entry handles responses. For any
    // other callback id, including CALLBACK_ID_NONE before any visit, each response is logged as
    // an error and dropped.
    if (visited != CALLBACK_ID_ASYNC_REQUEST)
    {
      hostLine(ZUNO_LOGLEVEL_ERROR) << "Error: " << "RequestResponseBinding: Callback with async request expected but call with: "
                               << static_cast<std::int32_t>(visited) << " used. Binding IGNORED" << '\n';
      return;
    }
    // Responses to other requests are ignored. tryDuplicate fails once the last reference is gone,
    // and then the destructor is left to finish unbinding.
    if (response.requestId != m_requestId || !this->tryDuplicate())
    {
      return;
    }
    // Takes over the reference that tryDuplicate added, which keeps the binding alive until the
    // handler returns, even if the delegate releases it.
    Poco::AutoPtr<BindContext> keepAlive(this);
    try
    {
      OEMDispatcher* owner = dispatcher.load();
      if (owner != nullptr)
      {
        // Unsubscribes before delivery, so a later response with the same id is not delivered a
        // second time.
        owner->asyncResponseEvent -= Poco::delegate(this, &OEMRequestResponseEventBinding::asyncResponseReceived);
      }
      hostLine(ZUNO_LOGLEVEL_TRACE) << "Trace: " << "Received async response with request id: '" << m_requestId
                               << "' and returned payload type: '" << typeid(P).name() << "'." << '\n';
      // The payload is copied field by field, so P only needs members with these names. data is
      // passed on unread.
      P payload;
      payload.value = response.value;
      payload.requestId = response.requestId;
      payload.data = response.data;
      payload.last = response.last;
      delegate.notify<P>(nullptr, payload);
      this->trigger();
      // completed is set only after a delegate that did not throw. On an exception the handler is
      // already off the event, so the request stays incomplete.
      this->completed = true;
      AsyncCallContext<T>* self = this;
      this->completedEvent.notify(self, self);
    }
    catch (const Poco::Exception& e)
    {
      hostLine(ZUNO_LOGLEVEL_ERROR) << "Error: " << "Exception: " << e.displayText()
                               << " while processing callback for request with id: " << m_requestId << '\n';
    }
    catch (...)
    {
      hostLine(ZUNO_LOGLEVEL_ERROR) << "Error: " << "Exception while processing callback for async request with id: "
                               << m_requestId << '\n';
    }
  }

protected:
  ~OEMRequestResponseEventBinding() override
  {
    // Off the response event before anything of the binding goes.
    unbind();
  }

private:
  const RequestId_t m_requestId;
  std::atomic<CallbackID_t> m_visitedCallbackId{CALLBACK_ID_NONE};
  std::vector<UntypedCallbackEntry> m_noCallbacks;
};

}  // namespace OEMInterface
