#pragma once

#include <Poco/AbstractDelegate.h>
#include <Poco/AutoPtr.h>

#include "OEMInterface/OEMPayloads.h"

namespace OEMInterface {

class OEMDispatcher;
class BindContext;
template <typename T>
class AsyncCallContext;

/// The part of the dispatcher through which library delegates bind to host events and
/// asynchronous host responses.
class OEMDispatcherAsyncCallDefinitions
{
public:
  explicit OEMDispatcherAsyncCallDefinitions(OEMDispatcher* dispatcher) : m_dispatcher(dispatcher) {}
  virtual ~OEMDispatcherAsyncCallDefinitions() = default;

  OEMDispatcherAsyncCallDefinitions(const OEMDispatcherAsyncCallDefinitions&) = delete;
  OEMDispatcherAsyncCallDefinitions& operator=(const OEMDispatcherAsyncCallDefinitions&) = delete;

  /// Binds a copy of the delegate to the host event of its payload; the binding lives as long
  /// as the returned context. The delegate is called on the host's thread with a null sender.
  Poco::AutoPtr<BindContext> bindResponse(const Poco::AbstractDelegate<ReceiveEventPayload<void>>& delegate) const;
  Poco::AutoPtr<BindContext> bindResponse(const Poco::AbstractDelegate<EarlyShutdownWarningPayload>& delegate) const;
  Poco::AutoPtr<BindContext> bindResponse(const Poco::AbstractDelegate<AddIPAdapterPayload>& delegate) const;
  Poco::AutoPtr<BindContext> bindResponse(const Poco::AbstractDelegate<RemoveIPAdapterPayload>& delegate) const;
  Poco::AutoPtr<BindContext> bindResponse(const Poco::AbstractDelegate<AddServiceDiscoveryInterfacePayload>& delegate) const;
  Poco::AutoPtr<BindContext> bindResponse(const Poco::AbstractDelegate<RemoveServiceDiscoveryInterfacePayload>& delegate) const;
  Poco::AutoPtr<BindContext> bindResponse(const Poco::AbstractDelegate<IPCReceiveMessagePayload>& delegate) const;
  Poco::AutoPtr<BindContext> bindResponse(const Poco::AbstractDelegate<NVMChangePayload>& delegate) const;
  Poco::AutoPtr<BindContext> bindResponse(const Poco::AbstractDelegate<NVMResultPayload>& delegate) const;

  /// Ties the next asynchronous host request to a copy of the delegate: show the returned
  /// context each host entry of the request before calling it, and hand the host the context's
  /// requestType and the entry's request id. The response is delivered once, on the host's thread.
  Poco::AutoPtr<AsyncCallContext<void>> withAsyncResponse(const Poco::AbstractDelegate<SystemRequest_GetVINPayload>& delegate) const;
  Poco::AutoPtr<AsyncCallContext<const void*>> withAsyncResponse(
    const Poco::AbstractDelegate<AsyncResponsePayload<void>>& delegate) const;

protected:
  OEMDispatcher* m_dispatcher;
};

}  // namespace OEMInterface
