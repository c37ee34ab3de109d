#pragma once

#include <Poco/AbstractDelegate.h>
#include <Poco/AutoPtr.h>

#include "OEMInterface/OEMPayloads.h"

namespace OEMInterface {

class OEMDispatcher;
class BindContext;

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

protected:
  OEMDispatcher* m_dispatcher;
};

}  // namespace OEMInterface
