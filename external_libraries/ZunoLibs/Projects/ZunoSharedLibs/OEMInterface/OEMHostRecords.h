#pragma once
// Records of the host interface passed with the synchronous host calls. The calls hand
// pointers to them through unchanged; only the fields named here are read or filled by the
// libraries. The other records belong to the host and are opaque here.

#include <cstdint>

#include "OEMInterface/OEMTypes.h"

/// Input of the client requests (2003 to 2005).
struct Zuno_Ifc_PortTuple_t
{
  std::uint16_t serverPort;      // local port of the server socket that accepted the client
  std::uint16_t clientPort;      // the client's port
  const char* clientAddress;     // the client's IP address as text
};

/// Output of the client-type request (2003); the caller presets clientType 5 and clientId 0.
struct Zuno_Ifc_ClientData_t
{
  std::uint32_t clientType;
  std::uint32_t clientId;
};

/// Output of the device-identification request (2005): a zeroed buffer that receives a text.
struct Zuno_Ifc_ClientDeviceIdent_t
{
  std::uint32_t bufferSize;
  char* buffer;
};

// The host's own records; the libraries never look inside them.
struct Zuno_Ifc_ClientContext_t
{
  std::uint32_t size;
  void* data;
};
struct Zuno_Ifc_IdentityHint_t
{
  std::uint32_t size;
  void* data;
};
struct Zuno_Ifc_ClientIdentity_RequestByClient_t
{
  std::uint32_t size;
  void* data;
};
struct Zuno_Ifc_ClientIdentity_t
{
  std::uint32_t size;
  void* data;
};
struct Zuno_Ifc_PSKData_t
{
  std::uint32_t size;
  void* data;
};
struct Zuno_Ifc_RandomBytes_t
{
  std::uint32_t size;
  void* data;
};
struct Zuno_Ifc_SystemUptime_t
{
  std::uint32_t size;
  void* data;
};
struct Zuno_Ifc_SystemVehicleTime_t
{
  std::uint32_t size;
  void* data;
};
struct Zuno_Ifc_Filetype_t
{
  std::uint32_t size;
  void* data;
};
struct Zuno_Ifc_File_t
{
  std::uint32_t size;
  void* data;
};
struct Zuno_Ifc_Filestate_t
{
  std::uint32_t size;
  void* data;
};
struct Zuno_Ifc_IPAddress_t
{
  std::uint32_t size;
  void* data;
};
struct Zuno_Ifc_ServiceRunningState_t
{
  std::uint32_t size;
  void* data;
};
struct Zuno_Ifc_PerformanceMarkerEvent_t
{
  std::uint32_t size;
  void* data;
};

namespace OEMInterface {

/// Request types of the synchronous request call.
enum SyncRequestType : std::uint32_t
{
  REQUEST_GET_PSK_IDENTITY_HINT = 2000,
  REQUEST_GET_PSK_CLIENT_IDENTITY = 2001,
  REQUEST_GET_PSK_BY_CLIENT_IDENTITY = 2002,
  REQUEST_GET_CLIENT_TYPE = 2003,
  REQUEST_GET_CLIENT_CONTEXT = 2004,
  REQUEST_GET_CLIENT_DEVICE_IDENTIFICATION = 2005,
  REQUEST_SYSTEM_GET_RANDOM_BYTES = 3000,
  REQUEST_SYSTEM_GET_SYSTEM_UPTIME = 3001,
  REQUEST_SYSTEM_GET_VEHICLE_TIME = 3002,
  REQUEST_SYSTEM_GET_VIN = 3003,
  REQUEST_SYSTEM_READ_FILE = 3004,
  REQUEST_SYSTEM_WRITE_FILE = 3005,
  REQUEST_SYSTEM_GET_EXTERNAL_IP = 3006,
};

/// Function-pointer types of the callback kinds; the first argument is the registered context.
using IPCAcquireMessageBufferFn = _tag_zuno_ipc_results (*)(const void*, std::uint32_t, std::uint8_t**);
using IPCSendMessageFn = _tag_zuno_ipc_results (*)(const void*, std::uint32_t, std::uint32_t, std::uint32_t,
                                                   const std::uint8_t*);
using LogMessageFn = void (*)(const void*, std::uint32_t, _tag_zuno_log_levels, const char*, ...);
using LogBinaryFn = void (*)(const void*, std::uint32_t, _tag_zuno_log_levels, const std::uint8_t*, std::uint32_t);
using LogEventFn = void (*)(const void*, const char*, const char*, const char*, std::uint16_t);
using NVMCommandFn = _tag_Zuno_nvm_results (*)(const void*, _tag_nvm_cmd, std::uint32_t, std::uint32_t, std::uint32_t,
                                               std::uint8_t*);
using SyncRequestFn = void (*)(const void*, std::uint32_t, const void*, void*);
using SendEventFn = void (*)(const void*, SendEventType_t, const void*);

}  // namespace OEMInterface
