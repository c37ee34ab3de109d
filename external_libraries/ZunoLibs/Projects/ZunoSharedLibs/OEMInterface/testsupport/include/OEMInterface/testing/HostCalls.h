/*
 * Each static accessor hands the host the address of one private callback, and the host calls it
 * back with the recorder as context. Every callback first recovers the recorder from that context
 * and appends a HostCall to the journal. It then either runs onRequest or returns the preset
 * result converted to the callback's own result enum. Tests set result and onRequest before the
 * calls, then read calls() afterwards.
 */
#pragma once
// A recording host for tests: synchronous-call callbacks that record each call and answer
// with a preset result or action. Register with the recorder itself as context.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "OEMInterface/OEMHostRecords.h"

namespace OEMInterface {
namespace testing {

// One recorded call. Which argument lands in type, input and output depends on the callback that
// recorded it.
struct HostCall
{
  // Names the callback, and for logBinary and logEvent also embeds the arguments that have no
  // field of their own.
  std::string kind;
  const void* context;
  // Holds the request or event type, the nvm command, the ipcAcquire size, the first ipcSend word,
  // the log level or the logEvent value.
  std::uint32_t type;
  const void* input;
  const void* output;
  // Pointers compare by address, not by the data they point to.
  bool operator==(const HostCall& other) const
  {
    return kind == other.kind && context == other.context && type == other.type && input == other.input &&
           output == other.output;
  }
};

/// Calls are recorded on the calling thread; use from one thread at a time.
class HostCalls
{
public:
  // A null journal makes the recorder keep its calls in its own m_own.
  explicit HostCalls(std::vector<HostCall>* journal = nullptr) : m_journal(journal != nullptr ? journal : &m_own) {}

  // Default 1, cast unchanged to whichever result enum the callback returns.
  std::uint32_t result = 1;                     // answer of the IPC and memory callbacks
  std::function<void(void* output)> onRequest;  // fills a sync request's output

  const std::vector<HostCall>& calls() const { return *m_journal; }

  static const void* syncRequest() { return reinterpret_cast<const void*>(&HostCalls::onSyncRequest); }
  static const void* sendEvent() { return reinterpret_cast<const void*>(&HostCalls::onSendEvent); }
  static const void* nvmCommand() { return reinterpret_cast<const void*>(&HostCalls::onNvmCommand); }
  static const void* ipcAcquire() { return reinterpret_cast<const void*>(&HostCalls::onIpcAcquire); }
  static const void* ipcSend() { return reinterpret_cast<const void*>(&HostCalls::onIpcSend); }
  static const void* logBinary() { return reinterpret_cast<const void*>(&HostCalls::onLogBinary); }
  static const void* logEvent() { return reinterpret_cast<const void*>(&HostCalls::onLogEvent); }

private:
  // The context is the recorder registered as the host's context. Constness is dropped so the
  // journal can be appended to.
  static HostCalls& self(const void* context) { return *const_cast<HostCalls*>(static_cast<const HostCalls*>(context)); }

  static void onSyncRequest(const void* context, std::uint32_t type, const void* input, void* output)
  {
    self(context).m_journal->push_back(HostCall{"request", context, type, input, output});
    // Runs only after the call is journaled, so the journal already holds the request when the
    // hook runs.
    if (self(context).onRequest)
    {
      self(context).onRequest(output);
    }
  }
  static void onSendEvent(const void* context, SendEventType_t type, const void* payload)
  {
    self(context).m_journal->push_back(HostCall{"event", context, type, payload, nullptr});
  }
  static _tag_Zuno_nvm_results onNvmCommand(const void* context, _tag_nvm_cmd command, std::uint32_t, std::uint32_t,
                                            std::uint32_t, std::uint8_t* buffer)
  {
    self(context).m_journal->push_back(HostCall{"nvm", context, command, nullptr, buffer});
    return static_cast<_tag_Zuno_nvm_results>(self(context).result);
  }
  static _tag_zuno_ipc_results onIpcAcquire(const void* context, std::uint32_t size, std::uint8_t** buffer)
  {
    self(context).m_journal->push_back(HostCall{"ipcAcquire", context, size, nullptr, buffer});
    return static_cast<_tag_zuno_ipc_results>(self(context).result);
  }
  static _tag_zuno_ipc_results onIpcSend(const void* context, std::uint32_t a, std::uint32_t, std::uint32_t,
                                         const std::uint8_t* data)
  {
    self(context).m_journal->push_back(HostCall{"ipcSend", context, a, data, nullptr});
    return static_cast<_tag_zuno_ipc_results>(self(context).result);
  }
  static void onLogBinary(const void* context, std::uint32_t second, _tag_zuno_log_levels level, const std::uint8_t* data,
                          std::uint32_t length)
  {
    // Folds second and length into kind, so for example second 5 and length 3 give
    // "logBinary/5/3".
    self(context).m_journal->push_back(HostCall{"logBinary/" + std::to_string(second) + "/" + std::to_string(length),
                                                context, level, data, nullptr});
  }
  static void onLogEvent(const void* context, const char* a, const char* b, const char* c, std::uint16_t value)
  {
    // The three texts are joined with "/" after "logEvent/".
    self(context).m_journal->push_back(
      HostCall{std::string("logEvent/") + a + "/" + b + "/" + c, context, value, nullptr, nullptr});
  }

  std::vector<HostCall> m_own;
  // Points either at m_own or at the caller's vector.
  std::vector<HostCall>* m_journal;
};

}  // namespace testing
}  // namespace OEMInterface
