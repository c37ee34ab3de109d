#pragma once
// Payloads of the events the host raises on the dispatcher.

#include <cstdint>

namespace OEMInterface {

/// Generic host event: a kind number and the host's record for it (passed on unread).
template <typename T>
struct ReceiveEventPayload
{
  std::int32_t eventType = 0;
  T* eventData = nullptr;
};

template <>
struct ReceiveEventPayload<void>
{
  std::int32_t eventType = 0;
  void* eventData = nullptr;
};

/// The typed kinds picked out of the generic host event by their event type.
struct EarlyShutdownWarningPayload
{
  static constexpr std::int32_t EVENT_TYPE = 500;
  std::int32_t eventType = 0;
  void* eventData = nullptr;
};

/// eventData points at the host's adapter record, whose first member is the address text.
struct AddIPAdapterPayload
{
  static constexpr std::int32_t EVENT_TYPE = 501;
  std::int32_t eventType = 0;
  void* eventData = nullptr;
};

struct RemoveIPAdapterPayload
{
  static constexpr std::int32_t EVENT_TYPE = 502;
  std::int32_t eventType = 0;
  void* eventData = nullptr;
};

struct AddServiceDiscoveryInterfacePayload
{
  static constexpr std::int32_t EVENT_TYPE = 504;
  std::int32_t eventType = 0;
  void* eventData = nullptr;
};

struct RemoveServiceDiscoveryInterfacePayload
{
  static constexpr std::int32_t EVENT_TYPE = 505;
  std::int32_t eventType = 0;
  void* eventData = nullptr;
};

/// The host's own records of its inter-process and memory events; the libraries read nothing
/// of them.
struct IPCReceiveMessagePayload
{
  std::uint32_t messageId = 0;
  const std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
};

struct IPCStatusPayload
{
  std::uint32_t status = 0;
};

struct NVMChangePayload
{
  std::uint32_t key = 0;
};

struct NVMResultPayload
{
  std::uint32_t command = 0;
  std::uint32_t result = 0;
};

/// An asynchronous response from the host to the request with requestId.
template <typename T>
struct AsyncResponsePayload
{
  std::uint32_t value = 0;
  std::uint32_t requestId = 0;
  T* data = nullptr;
  std::uint8_t last = 0;
};

template <>
struct AsyncResponsePayload<void>
{
  std::uint32_t value = 0;
  std::uint32_t requestId = 0;
  void* data = nullptr;
  std::uint8_t last = 0;
};

/// The response to the vehicle-identification-number request (request type 3003).
struct SystemRequest_GetVINPayload
{
  std::uint32_t value = 0;
  std::uint32_t requestId = 0;
  void* data = nullptr;
  std::uint8_t last = 0;
};

}  // namespace OEMInterface
