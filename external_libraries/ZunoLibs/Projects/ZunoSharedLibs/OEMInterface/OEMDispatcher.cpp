/*
 * Keeps the host callback table, a map from callback id to a list of entries, and changes it only
 * under m_tableMutex. An entry is matched by its context and callback pointers together. A
 * process-wide count of log-message callbacks is raised on each real insertion and lowered on each
 * removal and clear, so hostLogListens can answer without taking any dispatcher's lock. The
 * destructor first tells bindings the dispatcher is going, then stops the log thread, then empties
 * the table.
 */
#include "OEMInterface/OEMDispatcher.h"

#include <algorithm>
#include <atomic>

#include "OEMInterface/Scoped_logger.h"

namespace OEMInterface {

namespace {
// The log-message callbacks of all dispatchers of the process.
std::atomic<long> logListeners{0};
}  // namespace

bool OEMDispatcher::hostLogListens()
{
  // Relaxed: the count only says whether a log line is worth building and orders nothing in the
  // table.
  return logListeners.load(std::memory_order_relaxed) > 0;
}

// The async part only stores this pointer, so handing it over before the dispatcher is fully built
// is enough.
OEMDispatcher::OEMDispatcher() : OEMDispatcherAsyncCallDefinitions(this)
{
  // The shared null context must outlive every dispatcher, also one held in a static.
  NullRequestCallContext_t::instance();
}

OEMDispatcher::~OEMDispatcher()
{
  OEMDispatcher* self = this;
  try
  {
    dispatcherDestroyedEvent.notify(this, self);
  }
  catch (...)
  {
    // Bindings forget the dispatcher in their handlers; a failing one must not stop the rest
    // of the destruction.
  }
  stopLogThread();
  // Also lowers logListeners by this dispatcher's log-message callbacks, so they stop counting for
  // the process.
  clearCallbacks();
}

bool OEMDispatcher::argumentsValid(const void* context, const void* callback, const char* operation)
{
  // Context is checked first: with both null, missing is "Context" and what is "context".
  const char* missing = context == nullptr ? "Context" : callback == nullptr ? "Callback" : nullptr;
  if (missing == nullptr)
  {
    return true;
  }
  const char* what = context == nullptr ? "context" : "callback";
  // For a null callback while registering, the line reads "Error: Callback can not be nullptr.
  // Provide a valid callback when registering callbacks."
  Scoped_logger<OEMDispatcher>(ZUNO_LOGLEVEL_ERROR, this) << "Error: " << missing << " can not be nullptr. Provide a valid "
                                                          << what << " when " << operation << " callbacks." << '\n';
  return false;
}

std::uint32_t OEMDispatcher::registerCallback(CallbackID_t id, const void* context, const void* callback)
{
  if (!argumentsValid(context, callback, "registering"))
  {
    return CALLBACK_RESULT_INVALID;
  }
  bool alreadyRegistered = false;
  {
    std::lock_guard<std::mutex> lock(m_tableMutex);
    // operator[] creates an empty list on the first registration of an id.
    auto& list = m_callbacks[id];
    alreadyRegistered = std::any_of(list.begin(), list.end(), [&](const UntypedCallbackEntry& entry) {
      return entry.context == context && entry.callback == callback;
    });
    if (!alreadyRegistered)
    {
      list.emplace_back(id, context, &NullRequestCallContext_t::instance(), callback);
      // Counted only on a real insertion, so unregisterCallback and clearCallbacks, which subtract
      // per entry, stay in balance.
      if (id == CALLBACK_ID_LOG_MESSAGE)
      {
        logListeners.fetch_add(1);
      }
    }
  }
  // Logged after the lock is released, since no line goes out while m_tableMutex is held.
  if (alreadyRegistered)
  {
    Scoped_logger<OEMDispatcher>(ZUNO_LOGLEVEL_DEBUG, this)
      << "Debug: " << "Callback (id: " << static_cast<std::int32_t>(id) << ", ctx: " << context
      << ") already registered." << '\n';
  }
  return CALLBACK_RESULT_OK;
}

std::uint32_t OEMDispatcher::unregisterCallback(CallbackID_t id, const void* context, const void* callback)
{
  if (!argumentsValid(context, callback, "unregistering"))
  {
    return CALLBACK_RESULT_INVALID;
  }
  std::lock_guard<std::mutex> lock(m_tableMutex);
  // find rather than operator[], so unregistering under an unknown id leaves no empty list behind.
  const auto found = m_callbacks.find(id);
  if (found == m_callbacks.end())
  {
    return CALLBACK_RESULT_INVALID;
  }
  auto& list = found->second;
  const auto entry = std::find_if(list.begin(), list.end(), [&](const UntypedCallbackEntry& e) {
    return e.context == context && e.callback == callback;
  });
  if (entry == list.end())
  {
    return CALLBACK_RESULT_INVALID;
  }
  // registerCallback never stores a pair twice, so at most one entry can match here.
  list.erase(entry);
  if (id == CALLBACK_ID_LOG_MESSAGE)
  {
    logListeners.fetch_sub(1);
  }
  return CALLBACK_RESULT_OK;
}

void OEMDispatcher::clearCallbacks()
{
  std::lock_guard<std::mutex> lock(m_tableMutex);
  // Its log-message callbacks no longer count.
  const auto logCallbacks = m_callbacks.find(CALLBACK_ID_LOG_MESSAGE);
  if (logCallbacks != m_callbacks.end())
  {
    // Subtracted before clear, while the size of the log-message list can still be read.
    logListeners.fetch_sub(static_cast<long>(logCallbacks->second.size()));
  }
  m_callbacks.clear();
}

std::vector<UntypedCallbackEntry>& OEMDispatcher::getCallbacks(CallbackID_t id)
{
  std::lock_guard<std::mutex> lock(m_tableMutex);
  // The lock covers only the lookup or insertion; std::map keeps the returned reference valid
  // while other ids are inserted.
  return m_callbacks[id];
}

std::vector<UntypedCallbackEntry> OEMDispatcher::copyCallbacks(CallbackID_t id)
{
  std::lock_guard<std::mutex> lock(m_tableMutex);
  // The vector is copied while the lock is still held, so a concurrent registration cannot change
  // it halfway through.
  return m_callbacks[id];
}

void OEMDispatcher::visitCall(const UntypedCallbackEntry& entry)
{
  // Only reports the entry; the caller still goes on to call its callback.
  if (entry.callbackId == CALLBACK_ID_ASYNC_REQUEST)
  {
    Scoped_logger<OEMDispatcher>(ZUNO_LOGLEVEL_ERROR, this)
      << "Error: " << "OEMDispatcher: no callback with async request expected but used";
  }
}

}  // namespace OEMInterface
