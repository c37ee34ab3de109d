#pragma once
// Types of the C interface towards an embedding host process. The host owns their meaning;
// the libraries pass most values through unchanged.

#include <cstdint>

/// Key of the host callback table; each id stands for one kind of callback.
enum CallbackID_t : std::int32_t
{
  CALLBACK_ID_NONE = -1,
  CALLBACK_ID_IPC_ACQUIRE_MESSAGE_BUFFER = 0,
  CALLBACK_ID_IPC_SEND_MESSAGE = 1,
  CALLBACK_ID_LOG_MESSAGE = 2,
  CALLBACK_ID_LOG_BINARY = 3,
  CALLBACK_ID_LOG_EVENT = 4,
  CALLBACK_ID_NVM_COMMAND = 5,
  CALLBACK_ID_SYNC_REQUEST = 6,
  CALLBACK_ID_ASYNC_REQUEST = 7,
  CALLBACK_ID_SEND_EVENT = 8,
  CALLBACK_ID_NVM_RESULT_EVENT = 9,
  CALLBACK_ID_NVM_CHANGE_EVENT = 10,
};

/// Log level of the host's log callbacks (notice lies below information).
enum _tag_zuno_log_levels : std::uint32_t
{
  ZUNO_LOGLEVEL_TRACE = 32,
  ZUNO_LOGLEVEL_DEBUG = 64,
  ZUNO_LOGLEVEL_NOTICE = 96,
  ZUNO_LOGLEVEL_INFO = 128,
  ZUNO_LOGLEVEL_WARNING = 160,
  ZUNO_LOGLEVEL_ERROR = 192,
  ZUNO_LOGLEVEL_FATAL = 224,
};

/// Result of the inter-process callbacks; only 0 is told apart from the rest.
enum _tag_zuno_ipc_results : std::uint32_t
{
  ZUNO_IPC_OK = 0,
  ZUNO_IPC_FAILED = 1,
};

/// Result of the non-volatile memory callback; only 0 is told apart from the rest.
enum _tag_Zuno_nvm_results : std::uint32_t
{
  ZUNO_NVM_OK = 0,
  ZUNO_NVM_FAILED = 1,
};

/// Command code of the non-volatile memory callback, passed through unchanged.
enum _tag_nvm_cmd : std::uint32_t
{
  ZUNO_NVM_CMD_NONE = 0,
};

/// Event type of a send-event call.
enum SendEventType_t : std::uint32_t
{
  SEND_EVENT_READY_FOR_RECEIVING_EVENTS = 1000,
  SEND_EVENT_SERVICE_RUNNING_STATE = 1001,
  SEND_EVENT_PERFORMANCE_MARKER = 1002,
};

namespace OEMInterface {

/// Request id of an asynchronous host request; all bits set means no request.
using RequestId_t = std::uint32_t;
constexpr RequestId_t NO_REQUEST_ID = 0xFFFFFFFFu;

/// Result codes of registerCallback and unregisterCallback.
constexpr std::uint32_t CALLBACK_RESULT_OK = 0;
constexpr std::uint32_t CALLBACK_RESULT_INVALID = 2;

}  // namespace OEMInterface
