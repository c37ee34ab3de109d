/*
 * Turns library delegates into bindings on host events and on asynchronous host responses. Each
 * bindResponse overload forwards to BindingFactory::makeBinding with the dispatcher, a callback id
 * and an optional event-type filter. Each withAsyncResponse overload goes through
 * makeRequestBinding, which wraps a clone of the delegate in a request-response binding tied to a
 * request type. Callers always receive a reference-counted context, and the binding lives only as
 * long as that context is held.
 */
#include "OEMInterface/OEMDispatcherAsyncCallDefinitions.h"

#include "OEMInterface/OEMEventBinding.h"
#include "OEMInterface/OEMHostRecords.h"
#include "OEMInterface/OEMRequestResponseEventBinding.h"

namespace OEMInterface {

namespace {
template <typename P, typename T>
Poco::AutoPtr<AsyncCallContext<T>> makeRequestBinding(OEMDispatcher* dispatcher, const Poco::AbstractDelegate<P>& delegate,
                                                      std::uint32_t requestType)
{
  // Cloned, because the caller's delegate may be a temporary; the shared pointer owns the clone
  // from here on.
  Poco::SharedPtr<Poco::AbstractDelegate<P>> clone(delegate.clone());
  auto* binding = new OEMRequestResponseEventBinding<P, T>(dispatcher, clone, requestType);
  // AutoPtr takes over the binding's initial reference without adding one, so the returned context
  // holds the only reference.
  Poco::AutoPtr<AsyncCallContext<T>> context(binding);
  // Bound only after the AutoPtr owns the binding: if bind throws, the context's destructor
  // releases it and nothing leaks.
  binding->bind();
  return context;
}

template <typename P>
Poco::Optional<std::int32_t> filterOf()
{
  // The filter is the payload type's EVENT_TYPE, so only host events of that type reach the
  // delegate.
  return Poco::Optional<std::int32_t>(P::EVENT_TYPE);
}
}  // namespace

Poco::AutoPtr<BindContext> OEMDispatcherAsyncCallDefinitions::bindResponse(
  const Poco::AbstractDelegate<ReceiveEventPayload<void>>& delegate) const
{
  // An empty Optional means no filter: every receive event reaches the delegate.
  return BindingFactory::makeBinding(m_dispatcher, CALLBACK_ID_NONE, delegate, Poco::Optional<std::int32_t>());
}

Poco::AutoPtr<BindContext> OEMDispatcherAsyncCallDefinitions::bindResponse(
  const Poco::AbstractDelegate<EarlyShutdownWarningPayload>& delegate) const
{
  return BindingFactory::makeBinding(m_dispatcher, CALLBACK_ID_NONE, delegate, filterOf<EarlyShutdownWarningPayload>());
}

Poco::AutoPtr<BindContext> OEMDispatcherAsyncCallDefinitions::bindResponse(
  const Poco::AbstractDelegate<AddIPAdapterPayload>& delegate) const
{
  return BindingFactory::makeBinding(m_dispatcher, CALLBACK_ID_NONE, delegate, filterOf<AddIPAdapterPayload>());
}

Poco::AutoPtr<BindContext> OEMDispatcherAsyncCallDefinitions::bindResponse(
  const Poco::AbstractDelegate<RemoveIPAdapterPayload>& delegate) const
{
  return BindingFactory::makeBinding(m_dispatcher, CALLBACK_ID_NONE, delegate, filterOf<RemoveIPAdapterPayload>());
}

Poco::AutoPtr<BindContext> OEMDispatcherAsyncCallDefinitions::bindResponse(
  const Poco::AbstractDelegate<AddServiceDiscoveryInterfacePayload>& delegate) const
{
  return BindingFactory::makeBinding(m_dispatcher, CALLBACK_ID_NONE, delegate, filterOf<AddServiceDiscoveryInterfacePayload>());
}

Poco::AutoPtr<BindContext> OEMDispatcherAsyncCallDefinitions::bindResponse(
  const Poco::AbstractDelegate<RemoveServiceDiscoveryInterfacePayload>& delegate) const
{
  return BindingFactory::makeBinding(m_dispatcher, CALLBACK_ID_NONE, delegate,
                                     filterOf<RemoveServiceDiscoveryInterfacePayload>());
}

Poco::AutoPtr<BindContext> OEMDispatcherAsyncCallDefinitions::bindResponse(
  const Poco::AbstractDelegate<IPCReceiveMessagePayload>& delegate) const
{
  return BindingFactory::makeBinding(m_dispatcher, CALLBACK_ID_NONE, delegate, Poco::Optional<std::int32_t>());
}

Poco::AutoPtr<BindContext> OEMDispatcherAsyncCallDefinitions::bindResponse(
  const Poco::AbstractDelegate<NVMChangePayload>& delegate) const
{
  // The NVM bindings name their own callback ids, while the other bindings pass CALLBACK_ID_NONE.
  return BindingFactory::makeBinding(m_dispatcher, CALLBACK_ID_NVM_CHANGE_EVENT, delegate, Poco::Optional<std::int32_t>());
}

Poco::AutoPtr<BindContext> OEMDispatcherAsyncCallDefinitions::bindResponse(
  const Poco::AbstractDelegate<NVMResultPayload>& delegate) const
{
  return BindingFactory::makeBinding(m_dispatcher, CALLBACK_ID_NVM_RESULT_EVENT, delegate, Poco::Optional<std::int32_t>());
}

Poco::AutoPtr<AsyncCallContext<void>> OEMDispatcherAsyncCallDefinitions::withAsyncResponse(
  const Poco::AbstractDelegate<SystemRequest_GetVINPayload>& delegate) const
{
  return makeRequestBinding<SystemRequest_GetVINPayload, void>(m_dispatcher, delegate, REQUEST_SYSTEM_GET_VIN);
}

Poco::AutoPtr<AsyncCallContext<const void*>> OEMDispatcherAsyncCallDefinitions::withAsyncResponse(
  const Poco::AbstractDelegate<AsyncResponsePayload<void>>& delegate) const
{
  // The generic response binding gets requestType 0xFFFFFFFFu rather than one of the request
  // constants.
  return makeRequestBinding<AsyncResponsePayload<void>, const void*>(m_dispatcher, delegate, 0xFFFFFFFFu);
}

}  // namespace OEMInterface
