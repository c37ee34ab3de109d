#pragma once

#include <memory>

#include <Poco/Thread.h>

#include "OEMInterface/IOEMDispatcher.h"
#include "OEMInterface/OEMHostRecords.h"
#include "OEMInterface/IVisitor.h"
#include "OEMInterface/OEMLogMessageHandler.h"

namespace OEMInterface {

/// The calls from the libraries into the host. Every call walks the callbacks registered under
/// its id and calls them on the caller's thread, except log lines, which the log thread
/// delivers. Reaches the table only through IOEMDispatcher, which the dispatcher implements.
class OEMDispatcherSyncCallDefinitions : protected IOEMDispatcher, public IVisitor
{
public:
  OEMDispatcherSyncCallDefinitions();
  ~OEMDispatcherSyncCallDefinitions() override;

  OEMDispatcherSyncCallDefinitions(const OEMDispatcherSyncCallDefinitions&) = delete;
  OEMDispatcherSyncCallDefinitions& operator=(const OEMDispatcherSyncCallDefinitions&) = delete;

  /// Hands one line to the host log thread and returns at once; without a log-message callback
  /// the line is dropped here. text must not be null.
  void callLogMessage(_tag_zuno_log_levels level, const char* text);

  // Generic calls, one per callback id. Each calls every callback of its id in registration
  // order on the caller's thread; with no callback they call nothing and leave every output
  // as it was. The results of ids 0, 1 and 5 are 0 when any callback returned 0, else 1.
  std::uint32_t callIPCAcquireMessageBuffer(std::uint32_t size, std::uint8_t** buffer);
  std::uint32_t callIPCSendMessage(std::uint32_t a, std::uint32_t b, std::uint32_t c, const std::uint8_t* data);
  void callLogBinary(_tag_zuno_log_levels level, const std::uint8_t* data, std::uint32_t length);
  void callLogEvent(const char* a, const char* b, const char* c, std::uint16_t value);
  std::uint32_t callNVMCommand(_tag_nvm_cmd command, std::uint32_t a, std::uint32_t b, std::uint32_t c,
                               std::uint8_t* buffer);
  void callSyncRequest(std::uint32_t type, const void* input, void* output);
  void callSendEvent(SendEventType_t type, const void* payload);

  // Typed calls: fix the request or event type and the records of one host service.
  void callSendEventReadyForReceivingEvents();
  void callSendEventServiceRunningState(const Zuno_Ifc_ServiceRunningState_t& state);
  void callSendEventPerformanceMarkerEvent(const Zuno_Ifc_PerformanceMarkerEvent_t& marker);
#define ZUNO_SYNC_REQUEST_OUT(call, name, type, Out) void call(Out* output);
#define ZUNO_SYNC_REQUEST_IN_OUT(call, name, type, InPtr, Out) void call(InPtr input, Out* output);
#include "OEMInterface/SyncRequestCalls.def"
#undef ZUNO_SYNC_REQUEST_OUT
#undef ZUNO_SYNC_REQUEST_IN_OUT

protected:
  /// Stops the log thread (waiting at most 5 s for it) if it is still running.
  void stopLogThread();

private:
  // Shows each entry of the id (a copy taken under the table's lock) to the visitor and calls
  // invoke with its typed copy.
  template <typename Fn, typename Invoke>
  void forEachCallback(CallbackID_t id, Invoke&& invoke);

  void trace(const char* callbackName);

  // Shared with the log thread's runnable, so that a host callback that never returns cannot
  // make the log thread use a destroyed handler.
  std::shared_ptr<OEMLogMessageHandler> m_logHandler;
  Poco::Thread m_logThread;
};

}  // namespace OEMInterface
