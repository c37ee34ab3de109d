/*
 * Carries library calls into the host. Each generic call copies its id's callback list under the
 * table lock, shows each entry to visitCall, converts it to its function-pointer type and calls it
 * on the caller's thread. Typed calls trace their name, then pass a fixed event or request type to
 * callSendEvent or callSyncRequest. Log lines go to a dedicated thread instead: it is started in
 * the constructor and stopped by stopLogThread, and callLogMessage only queues a message that
 * carries its own copy of the log-message callbacks. NVM, sync-request and send-event calls also
 * log how long each callback took.
 */
#include "OEMInterface/OEMDispatcherSyncCallDefinitions.h"

#include <memory>
#include <stdexcept>
#include <string>

#include <Poco/Stopwatch.h>

#include "OEMInterface/Scoped_logger.h"

namespace OEMInterface {

namespace {
// Bounds both the wait for the log thread to start serving and the join when it stops.
constexpr long LOG_THREAD_JOIN_TIMEOUT_MS = 5000;

// Keeps the handler alive for as long as the log thread runs it, and goes with the thread.
class LogHandlerRunner : public Poco::Runnable
{
public:
  explicit LogHandlerRunner(std::shared_ptr<OEMLogMessageHandler> handler) : m_handler(std::move(handler)) {}
  void run() override
  {
    // The runner's shared_ptr keeps the handler alive while run executes, even if the dispatcher
    // is already gone.
    m_handler->run();
    // The runner owns itself and is deleted only after run returns, so it never outlives the
    // thread that uses it.
    delete this;
  }

private:
  std::shared_ptr<OEMLogMessageHandler> m_handler;
};
}  // namespace

OEMDispatcherSyncCallDefinitions::OEMDispatcherSyncCallDefinitions() : m_logHandler(std::make_shared<OEMLogMessageHandler>())
{
  // The thread receives only a reference; the heap runner frees itself once it finishes.
  m_logThread.start(*new LogHandlerRunner(m_logHandler));
  // Lines handed over before the log thread serves would be dropped; the first lines of a
  // dispatcher (its registrations) matter as much as the later ones.
  m_logHandler->waitUntilRunning(LOG_THREAD_JOIN_TIMEOUT_MS);
}

OEMDispatcherSyncCallDefinitions::~OEMDispatcherSyncCallDefinitions()
{
  stopLogThread();
}

void OEMDispatcherSyncCallDefinitions::stopLogThread()
{
  // When the thread has already stopped, this does nothing, so it is harmless to call it from both
  // ~OEMDispatcher and this base destructor.
  if (m_logThread.isRunning())
  {
    m_logHandler->shutdown();
    // After 5000 ms tryJoin gives up and returns; the runner's reference still keeps the handler
    // valid for the thread.
    m_logThread.tryJoin(LOG_THREAD_JOIN_TIMEOUT_MS);
  }
}

void OEMDispatcherSyncCallDefinitions::callLogMessage(_tag_zuno_log_levels level, const char* text)
{
  if (text == nullptr)
  {
    throw std::invalid_argument("callLogMessage: the text is null");
  }
  // The message carries this copy, so callbacks removed after this point still receive this line.
  std::vector<UntypedCallbackEntry> callbacks = copyCallbacks(CALLBACK_ID_LOG_MESSAGE);
  if (callbacks.empty())
  {
    return;  // nobody to deliver it to: the log thread is not woken for nothing
  }
  // AutoPtr takes the message's initial reference; the queue shares it from here on.
  Poco::AutoPtr<OEMLogMsg> message(new OEMLogMsg(std::string(text), level, std::move(callbacks)));
  m_logHandler->enqueueMessage(message);
}

}  // namespace OEMInterface

namespace OEMInterface {

namespace {
// Elapsed microseconds as milliseconds in single precision, as the timing lines show them.
float elapsedMilliseconds(Poco::Stopwatch& stopwatch)
{
  // The reading is taken before the stop; for example, 1500 µs becomes 1.5 ms.
  const auto microseconds = stopwatch.elapsed();
  stopwatch.stop();
  return static_cast<float>(static_cast<float>(microseconds) / 1000.0);
}
}  // namespace

template <typename Fn, typename Invoke>
void OEMDispatcherSyncCallDefinitions::forEachCallback(CallbackID_t id, Invoke&& invoke)
{
  // Walks a copy, so a callback that registers or unregisters during the walk cannot break the
  // loop.
  for (const auto& entry : copyCallbacks(id))
  {
    // In a dispatcher this reaches OEMDispatcher::visitCall, which only logs the entry.
    visitCall(entry);
    invoke(entry.template typedCopy<Fn>());
  }
}

void OEMDispatcherSyncCallDefinitions::trace(const char* callbackName)
{
  Scoped_logger<OEMDispatcherSyncCallDefinitions>(ZUNO_LOGLEVEL_TRACE, this).stream()
    << "Trace: " << "Calling sync OEM callback '" << callbackName << "'." << '\n';
}

std::uint32_t OEMDispatcherSyncCallDefinitions::callIPCAcquireMessageBuffer(std::uint32_t size, std::uint8_t** buffer)
{
  trace("IPCAcquireMessageBuffer");
  // Starts at 1 and falls to 0 if any callback returns 0. Callbacks returning 3, 0 and 5 give 0,
  // and every one of them is still called. With no callbacks the result stays 1.
  std::uint32_t result = 1;
  forEachCallback<IPCAcquireMessageBufferFn>(CALLBACK_ID_IPC_ACQUIRE_MESSAGE_BUFFER, [&](const auto& entry) {
    if (entry.callback(entry.context, size, buffer) == 0)
    {
      result = 0;
    }
  });
  return result;
}

std::uint32_t OEMDispatcherSyncCallDefinitions::callIPCSendMessage(std::uint32_t a, std::uint32_t b, std::uint32_t c,
                                                                   const std::uint8_t* data)
{
  trace("IPCSendMessage");
  std::uint32_t result = 1;
  forEachCallback<IPCSendMessageFn>(CALLBACK_ID_IPC_SEND_MESSAGE, [&](const auto& entry) {
    if (entry.callback(entry.context, a, b, c, data) == 0)
    {
      result = 0;
    }
  });
  return result;
}

void OEMDispatcherSyncCallDefinitions::callLogBinary(_tag_zuno_log_levels level, const std::uint8_t* data,
                                                     std::uint32_t length)
{
  trace("LogBinary");
  forEachCallback<LogBinaryFn>(CALLBACK_ID_LOG_BINARY,
                               [&](const auto& entry) { entry.callback(entry.context, 0u, level, data, length); });
}

void OEMDispatcherSyncCallDefinitions::callLogEvent(const char* a, const char* b, const char* c, std::uint16_t value)
{
  trace("LogEvent");
  forEachCallback<LogEventFn>(CALLBACK_ID_LOG_EVENT, [&](const auto& entry) { entry.callback(entry.context, a, b, c, value); });
}

std::uint32_t OEMDispatcherSyncCallDefinitions::callNVMCommand(_tag_nvm_cmd command, std::uint32_t a, std::uint32_t b,
                                                               std::uint32_t c, std::uint8_t* buffer)
{
  trace("NVMCommand");
  std::uint32_t result = 1;
  forEachCallback<NVMCommandFn>(CALLBACK_ID_NVM_COMMAND, [&](const auto& entry) {
    // A fresh stopwatch per callback, so each logged dt covers one callback only.
    Poco::Stopwatch stopwatch;
    stopwatch.start();
    const auto answer = entry.callback(entry.context, command, a, b, c, buffer);
    const float dt = elapsedMilliseconds(stopwatch);
    Scoped_logger<OEMDispatcherSyncCallDefinitions>(ZUNO_LOGLEVEL_INFO, this)
      << "Info: " << "callNVMCommand" << " - " << "OEM callNVMCommand callback" << " - dt: " << dt << " ms" << '\n';
    if (answer == 0)
    {
      result = 0;
    }
  });
  return result;
}

void OEMDispatcherSyncCallDefinitions::callSyncRequest(std::uint32_t type, const void* input, void* output)
{
  // No trace here; the typed wrappers trace their own name before calling in.
  forEachCallback<SyncRequestFn>(CALLBACK_ID_SYNC_REQUEST, [&](const auto& entry) {
    Poco::Stopwatch stopwatch;
    stopwatch.start();
    entry.callback(entry.context, type, input, output);
    const float dt = elapsedMilliseconds(stopwatch);
    Scoped_logger<OEMDispatcherSyncCallDefinitions>(ZUNO_LOGLEVEL_INFO, this)
      << "Info: " << "callSyncRequest" << " - " << "OEM callSyncRequest callback for type " << type << " - dt: " << dt
      << " ms" << '\n';
  });
}

void OEMDispatcherSyncCallDefinitions::callSendEvent(SendEventType_t type, const void* payload)
{
  forEachCallback<SendEventFn>(CALLBACK_ID_SEND_EVENT, [&](const auto& entry) {
    Poco::Stopwatch stopwatch;
    stopwatch.start();
    entry.callback(entry.context, type, payload);
    const float dt = elapsedMilliseconds(stopwatch);
    Scoped_logger<OEMDispatcherSyncCallDefinitions>(ZUNO_LOGLEVEL_INFO, this)
      << "Info: " << "callSendEvent" << " - " << "OEM callSendEvent callback for eventType "
      << static_cast<std::uint32_t>(type) << " - dt: " << dt << " ms" << '\n';
  });
}

void OEMDispatcherSyncCallDefinitions::callSendEventReadyForReceivingEvents()
{
  trace("EventReadyForReceivingEvents");
  // This event carries no payload, so callbacks receive nullptr.
  callSendEvent(SEND_EVENT_READY_FOR_RECEIVING_EVENTS, nullptr);
}

void OEMDispatcherSyncCallDefinitions::callSendEventServiceRunningState(const Zuno_Ifc_ServiceRunningState_t& state)
{
  trace("EventServiceRunningState");
  callSendEvent(SEND_EVENT_SERVICE_RUNNING_STATE, &state);
}

void OEMDispatcherSyncCallDefinitions::callSendEventPerformanceMarkerEvent(const Zuno_Ifc_PerformanceMarkerEvent_t& marker)
{
  trace("PerformanceMarkerEvent");
  callSendEvent(SEND_EVENT_PERFORMANCE_MARKER, &marker);
}

// Expanded once for each entry of SyncRequestCalls.def, defining the members that the same macros
// declare in the header; these requests pass a null input.
#define ZUNO_SYNC_REQUEST_OUT(call, name, type, Out)        \
  void OEMDispatcherSyncCallDefinitions::call(Out* output) \
  {                                                        \
    trace(name);                                           \
    callSyncRequest(type, nullptr, output);                \
  }
// The input pointer is passed through to every sync-request callback unchanged.
#define ZUNO_SYNC_REQUEST_IN_OUT(call, name, type, InPtr, Out)             \
  void OEMDispatcherSyncCallDefinitions::call(InPtr input, Out* output) \
  {                                                                     \
    trace(name);                                                        \
    callSyncRequest(type, input, output);                               \
  }
#include "OEMInterface/SyncRequestCalls.def"
#undef ZUNO_SYNC_REQUEST_OUT
#undef ZUNO_SYNC_REQUEST_IN_OUT

}  // namespace OEMInterface
