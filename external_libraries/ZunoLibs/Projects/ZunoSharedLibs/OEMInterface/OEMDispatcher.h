#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include <Poco/BasicEvent.h>
#include <Poco/Mutex.h>

#include "OEMInterface/FunctorOEMCallbackCaller.h"
#include "OEMInterface/OEMDispatcherAsyncCallDefinitions.h"
#include "OEMInterface/OEMDispatcherSyncCallDefinitions.h"
#include "OEMInterface/OEMPayloads.h"

namespace OEMInterface {

/// The bridge to an embedding host: the table of host callbacks by callback id, the host events
/// library delegates bind to, and the host log thread.
///
/// Threads: the table is read by host calls on any thread and changed by registration on any
/// thread; m_tableMutex guards it and is never held while a callback or a line goes out. The
/// events lock themselves (Poco); their delegates run on the thread that raises them. The
/// destructor runs on the thread that drops the last reference and raises
/// dispatcherDestroyedEvent there.
class OEMDispatcher : public OEMDispatcherAsyncCallDefinitions,
                      public FunctorOEMCallbackCaller,
                      public OEMDispatcherSyncCallDefinitions
{
public:
  OEMDispatcher();
  ~OEMDispatcher() override;

  /// Adds a host callback: CALLBACK_RESULT_OK when it is in the table afterwards (also when it
  /// was there already), CALLBACK_RESULT_INVALID for a null context or callback.
  std::uint32_t registerCallback(CallbackID_t id, const void* context, const void* callback);

  /// Removes a host callback: CALLBACK_RESULT_OK when an entry was removed, else
  /// CALLBACK_RESULT_INVALID.
  std::uint32_t unregisterCallback(CallbackID_t id, const void* context, const void* callback);

  /// Removes every list of the table.
  void clearCallbacks();

  /// Whether a log-message callback is registered with any dispatcher of the process (through
  /// registerCallback): without one, a line for the host's log goes nowhere.
  static bool hostLogListens();

  std::vector<UntypedCallbackEntry>& getCallbacks(CallbackID_t id) override;
  std::vector<UntypedCallbackEntry> copyCallbacks(CallbackID_t id) override;

  /// Reports an entry of the asynchronous-request kind that reached a synchronous call.
  void visitCall(const UntypedCallbackEntry& entry) override;

  Poco::BasicEvent<AsyncResponsePayload<void>, Poco::FastMutex> asyncResponseEvent;
  Poco::BasicEvent<NVMChangePayload, Poco::FastMutex> nvmChangeEvent;
  Poco::BasicEvent<NVMResultPayload, Poco::FastMutex> nvmResultEvent;
  Poco::BasicEvent<ReceiveEventPayload<void>, Poco::FastMutex> receiveEvent;
  Poco::BasicEvent<IPCReceiveMessagePayload, Poco::FastMutex> ipcReceiveMessageEvent;
  Poco::BasicEvent<IPCStatusPayload, Poco::FastMutex> ipcStatusEvent;
  /// Raised once by the destructor, before anything of the dispatcher goes.
  Poco::BasicEvent<OEMDispatcher*, Poco::FastMutex> dispatcherDestroyedEvent;

private:
  // False, with the error line for the host, when the context or the callback is null.
  bool argumentsValid(const void* context, const void* callback, const char* operation);

  std::mutex m_tableMutex;
  std::map<CallbackID_t, std::vector<UntypedCallbackEntry>> m_callbacks;
};

}  // namespace OEMInterface
