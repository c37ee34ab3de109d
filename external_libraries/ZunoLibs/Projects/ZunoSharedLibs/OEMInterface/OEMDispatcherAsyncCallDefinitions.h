#pragma once

namespace OEMInterface {

class OEMDispatcher;

/// The part of the dispatcher through which library delegates bind to host events and
/// asynchronous host responses.
class OEMDispatcherAsyncCallDefinitions
{
public:
  explicit OEMDispatcherAsyncCallDefinitions(OEMDispatcher* dispatcher) : m_dispatcher(dispatcher) {}
  virtual ~OEMDispatcherAsyncCallDefinitions() = default;

  OEMDispatcherAsyncCallDefinitions(const OEMDispatcherAsyncCallDefinitions&) = delete;
  OEMDispatcherAsyncCallDefinitions& operator=(const OEMDispatcherAsyncCallDefinitions&) = delete;

protected:
  OEMDispatcher* m_dispatcher;
};

}  // namespace OEMInterface
