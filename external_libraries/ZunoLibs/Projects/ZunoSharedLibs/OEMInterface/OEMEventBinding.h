#pragma once

#include <cstdint>
#include <typeinfo>
#include <type_traits>

#include <Poco/AutoPtr.h>
#include <Poco/Exception.h>
#include <Poco/Optional.h>

#include "OEMInterface/AbstractEventBinding.h"
#include "OEMInterface/BindContext.h"
#include "OEMInterface/OEMDispatcher.h"
#include "OEMInterface/Scoped_logger.h"

namespace OEMInterface {

/// Which dispatcher event a binding of payload P listens to. Payloads picked out of the
/// generic host event come by receiveEvent; the others by their own event, passed on as they are.
template <typename P>
struct EventBindingTraits
{
  using Args = ReceiveEventPayload<void>;
  static constexpr bool fromGenericEvent = true;
  static auto& event(OEMDispatcher& d) { return d.receiveEvent; }
};
template <>
struct EventBindingTraits<IPCReceiveMessagePayload>
{
  using Args = IPCReceiveMessagePayload;
  static constexpr bool fromGenericEvent = false;
  static auto& event(OEMDispatcher& d) { return d.ipcReceiveMessageEvent; }
};
template <>
struct EventBindingTraits<NVMChangePayload>
{
  using Args = NVMChangePayload;
  static constexpr bool fromGenericEvent = false;
  static auto& event(OEMDispatcher& d) { return d.nvmChangeEvent; }
};
template <>
struct EventBindingTraits<NVMResultPayload>
{
  using Args = NVMResultPayload;
  static constexpr bool fromGenericEvent = false;
  static auto& event(OEMDispatcher& d) { return d.nvmResultEvent; }
};

/// Binds a caller's delegate of payload P to a host event of the dispatcher. The handler runs
/// on the host's thread; it keeps the binding alive for the delivery, and a release racing with
/// it waits until it has finished (the event removal waits for a running delegate).
template <typename P>
class OEMEventBinding : private AbstractEventBinding, public BindContext
{
public:
  OEMEventBinding(OEMDispatcher* dispatcher, CallbackID_t callbackId, const Poco::SharedPtr<Poco::AbstractDelegate<P>>& delegate,
                  Poco::Optional<std::int32_t> typeFilter)
    : AbstractEventBinding(dispatcher, GenericDelegate(delegate)), m_typeFilter(typeFilter), m_callbackId(callbackId)
  {
  }

  void bind() override
  {
    OEMDispatcher* owner = dispatcher.load();
    if (owner == nullptr)
    {
      return;
    }
    auto& event = EventBindingTraits<P>::event(*owner);
    using Args = typename EventBindingTraits<P>::Args;
    void (OEMEventBinding::*handler)(Args&) = nullptr;
    if constexpr (EventBindingTraits<P>::fromGenericEvent)
    {
      handler = &OEMEventBinding::responseEventReceived;
    }
    else
    {
      handler = &OEMEventBinding::responseReceived;
    }
    event += Poco::delegate(this, handler);
    unbinder = new DelegateUnbinder<Args, OEMEventBinding>(&event, this, handler);
  }

  CallbackID_t callbackId() const { return m_callbackId; }

  void responseEventReceived(ReceiveEventPayload<void>& payload)
  {
    if (!tryDuplicate())
    {
      return;  // the last reference is gone; the destructor waits for this handler to return
    }
    Poco::AutoPtr<BindContext> keepAlive(this);
    try
    {
      if (m_typeFilter.isSpecified())
      {
        if (payload.eventType == m_typeFilter.value())
        {
          hostLine(ZUNO_LOGLEVEL_TRACE) << "Trace: " << "Handle event from OEM with subtype: '" << typeid(P).name() << "'." << '\n';
          P typed;
          typed.eventType = payload.eventType;
          typed.eventData = payload.eventData;
          delegate.notify<P>(nullptr, typed);
        }
      }
      else
      {
        hostLine(ZUNO_LOGLEVEL_TRACE) << "Trace: " << "Handle event from OEM with type: '" << typeid(P).name() << "'." << '\n';
        delegate.notify<ReceiveEventPayload<void>>(nullptr, payload);
      }
      trigger();
    }
    catch (const Poco::Exception& e)
    {
      logException(&e);
    }
    catch (...)
    {
      logException(nullptr);
    }
  }

  void responseReceived(P& payload)
  {
    if (!tryDuplicate())
    {
      return;
    }
    Poco::AutoPtr<BindContext> keepAlive(this);
    hostLine(ZUNO_LOGLEVEL_TRACE) << "Trace: " << "Received response from OEM with type: '" << typeid(P).name() << "'." << '\n';
    try
    {
      delegate.notify<P>(nullptr, payload);
      trigger();
    }
    catch (const Poco::Exception& e)
    {
      logException(&e);
    }
    catch (...)
    {
      logException(nullptr);
    }
  }

protected:
  ~OEMEventBinding() override
  {
    // Off the host event before anything of the binding goes, so that no handler can still be
    // running in it.
    unbind();
  }

private:
  void logException(const Poco::Exception* e)
  {
    if (e != nullptr)
    {
      hostLine(ZUNO_LOGLEVEL_ERROR) << "Error: " << "Exception: " << e->displayText()
                               << " while processing event from OEM with type: '" << typeid(P).name() << "'." << '\n';
    }
    else
    {
      hostLine(ZUNO_LOGLEVEL_ERROR) << "Error: " << "Exception while processing event from OEM with type: '" << typeid(P).name()
                               << "'." << '\n';
    }
  }

  Poco::Optional<std::int32_t> m_typeFilter;
  CallbackID_t m_callbackId;
};

/// Makes and binds bindings.
class BindingFactory
{
public:
  template <typename P>
  static Poco::AutoPtr<BindContext> makeBinding(OEMDispatcher* dispatcher, CallbackID_t callbackId,
                                                const Poco::AbstractDelegate<P>& delegate,
                                                Poco::Optional<std::int32_t> typeFilter)
  {
    Poco::SharedPtr<Poco::AbstractDelegate<P>> clone(delegate.clone());
    Poco::AutoPtr<BindContext> context(new OEMEventBinding<P>(dispatcher, callbackId, clone, typeFilter));
    static_cast<OEMEventBinding<P>*>(context.get())->bind();
    return context;
  }
};

}  // namespace OEMInterface
