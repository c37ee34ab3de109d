/*
 * Tests OEMDispatcher's synchronous call wrappers. Each typed call logs a trace line with its
 * name, passes its type number and the caller's record pointers to every callback of its id in
 * registration order, and logs one timing info line after each callback. HostCalls records every
 * host call into a journal that tests compare. The calls that return a result return 0 if any
 * callback answered 0, and 1 otherwise, including when none is registered. The last test changes
 * the table from inside a callback.
 */
#include <cstring>
#include <functional>
#include <regex>

#include <gtest/gtest.h>

#include "OEMInterface/OEMDispatcher.h"
#include "OEMInterface/testing/HostCalls.h"
#include "OEMInterface/testing/HostLog.h"

namespace OEMInterface {
namespace {

using testing::HostCall;
using testing::HostCalls;
using testing::HostLog;

class SyncCallsTest : public ::testing::Test
{
protected:
  void SetUp() override { dispatcher.registerCallback(CALLBACK_ID_LOG_MESSAGE, &hostLog, HostLog::logCallback()); }

  HostLog hostLog;
  OEMDispatcher dispatcher;
};

TEST_F(SyncCallsTest, ClientRequestsWithoutHostLeaveTheCallersRecordsAndWriteOnlyTheirTraceLines)
{
  // With no request callback registered, the caller's records must come back exactly as passed in.
  const Zuno_Ifc_PortTuple_t ports{29700, 50123, "fd00::1"};
  Zuno_Ifc_ClientData_t client{5, 0};
  char buffer[1024] = {};
  Zuno_Ifc_ClientDeviceIdent_t identification{sizeof buffer, buffer};

  dispatcher.callSyncRequestGetClientType(&ports, &client);
  dispatcher.callSyncRequestGetClientDeviceIdentification(&ports, &identification);

  EXPECT_EQ(5u, client.clientType);
  EXPECT_EQ(0u, client.clientId);
  EXPECT_EQ(std::string(), std::string(buffer));
  // Only the two trace lines are written. Timing lines appear only after a callback has run.
  ASSERT_TRUE(hostLog.waitForLines(2));
  EXPECT_EQ((std::vector<std::string>{"Trace: Calling sync OEM callback 'GetClientData'.\n",
                                      "Trace: Calling sync OEM callback 'GetExternalClientDeviceIdentification'.\n"}),
            hostLog.texts());
}

TEST_F(SyncCallsTest, EverySyncRequestCallbackIsCalledInOrderAndTimedAfterEachCall)
{
  std::vector<HostCall> journal;
  HostCalls first(&journal);
  HostCalls second(&journal);
  // Both hosts write to the same output record, so the final clientType of 2 proves second ran
  // after first.
  first.onRequest = [](void* output) { static_cast<Zuno_Ifc_ClientData_t*>(output)->clientType = 1; };
  second.onRequest = [](void* output) { static_cast<Zuno_Ifc_ClientData_t*>(output)->clientType = 2; };
  dispatcher.registerCallback(CALLBACK_ID_SYNC_REQUEST, &first, HostCalls::syncRequest());
  dispatcher.registerCallback(CALLBACK_ID_SYNC_REQUEST, &second, HostCalls::syncRequest());
  const Zuno_Ifc_PortTuple_t ports{1, 2, "::1"};
  Zuno_Ifc_ClientData_t client{5, 0};

  dispatcher.callSyncRequestGetClientType(&ports, &client);

  // Both callbacks get the same type, 2003, and the caller's own record addresses, in registration
  // order.
  EXPECT_EQ((std::vector<HostCall>{{"request", &first, 2003, &ports, &client}, {"request", &second, 2003, &ports, &client}}),
            journal);
  EXPECT_EQ(2u, client.clientType);
  // One trace line comes first, then one timing line per callback, so two callbacks give three
  // lines.
  ASSERT_TRUE(hostLog.waitForLines(3));
  const auto lines = hostLog.lines();
  EXPECT_EQ("Trace: Calling sync OEM callback 'GetClientData'.\n", lines[0].text);
  // The dt value may use any floating-point formatting, including an exponent, so only its
  // characters are constrained.
  const std::regex timing(R"(^Info: callSyncRequest - OEM callSyncRequest callback for type 2003 - dt: [0-9.e+-]+ ms\n$)");
  for (std::size_t i = 1; i < 3; ++i)
  {
    EXPECT_TRUE(std::regex_match(lines[i].text, timing)) << lines[i].text;
    EXPECT_EQ(ZUNO_LOGLEVEL_INFO, lines[i].level);
  }
}

// One row per typed call. traceName is the expected trace text and the test name. type is the
// number the generic call must receive. isEvent selects the host list and the timing prefix. call
// makes the typed call and reports the input and output pointers it passed.
struct TypedCall
{
  const char* traceName;
  std::uint32_t type;
  bool isEvent;
  std::function<void(OEMDispatcher&, const void*& input, const void*& output)> call;
};

class TypedCallTest : public SyncCallsTest, public ::testing::WithParamInterface<TypedCall>
{
};

// One static, zero-initialized record per type gives a stable address that can be compared with
// what the host received.
template <typename Record>
Record* record()
{
  static Record value{};
  return &value;
}

TEST_P(TypedCallTest, PassesItsTypeAndRecordsUnchangedToTheGenericCall)
{
  const auto& c = GetParam();
  HostCalls host;
  // Both kinds of host callback are registered, so a call routed to the wrong list shows up as the
  // wrong kind in the journal.
  dispatcher.registerCallback(CALLBACK_ID_SYNC_REQUEST, &host, HostCalls::syncRequest());
  dispatcher.registerCallback(CALLBACK_ID_SEND_EVENT, &host, HostCalls::sendEvent());
  const void* input = nullptr;
  const void* output = nullptr;

  c.call(dispatcher, input, output);

  // Exactly one host call must occur. Rows that set no input or output leave it null, and null is
  // expected.
  EXPECT_EQ((std::vector<HostCall>{{c.isEvent ? "event" : "request", &host, c.type, input, output}}), host.calls());
  ASSERT_TRUE(hostLog.waitForLines(2));
  EXPECT_EQ(std::string("Trace: Calling sync OEM callback '") + c.traceName + "'.\n", hostLog.texts().at(0));
  const std::string timingStart = c.isEvent ? "Info: callSendEvent - OEM callSendEvent callback for eventType "
                                            : "Info: callSyncRequest - OEM callSyncRequest callback for type ";
  // find returning 0 means the timing line starts with the expected prefix. The dt value is not
  // checked.
  EXPECT_EQ(0u, hostLog.texts().at(1).find(timingStart + std::to_string(c.type) + " - dt: "));
}

// REQUEST_OUT covers calls with only an output record. REQUEST_IN_OUT covers calls that also take
// an input record.
#define REQUEST_OUT(Method, Record)                                                              \
  [](OEMDispatcher& d, const void*&, const void*& out) {                                         \
    out = record<Record>();                                                                      \
    d.Method(record<Record>());                                                                  \
  }
#define REQUEST_IN_OUT(Method, In, Out)                                                          \
  [](OEMDispatcher& d, const void*& in, const void*& out) {                                      \
    in = record<In>();                                                                           \
    out = record<Out>();                                                                         \
    d.Method(record<In>(), record<Out>());                                                       \
  }

INSTANTIATE_TEST_SUITE_P(
  Calls, TypedCallTest,
  ::testing::Values(
    TypedCall{"EventReadyForReceivingEvents", 1000, true,
              [](OEMDispatcher& d, const void*&, const void*&) { d.callSendEventReadyForReceivingEvents(); }},
    TypedCall{"EventServiceRunningState", 1001, true,
              [](OEMDispatcher& d, const void*& in, const void*&) {
                in = record<Zuno_Ifc_ServiceRunningState_t>();
                // The event takes its record by reference, and the host must receive that record's
                // address as input.
                d.callSendEventServiceRunningState(*record<Zuno_Ifc_ServiceRunningState_t>());
              }},
    TypedCall{"PerformanceMarkerEvent", 1002, true,
              [](OEMDispatcher& d, const void*& in, const void*&) {
                in = record<Zuno_Ifc_PerformanceMarkerEvent_t>();
                d.callSendEventPerformanceMarkerEvent(*record<Zuno_Ifc_PerformanceMarkerEvent_t>());
              }},
    TypedCall{"GetPSKIdentityHint", 2000, false, REQUEST_OUT(callSyncRequestGetPSKIdentityHint, Zuno_Ifc_IdentityHint_t)},
    TypedCall{"GetPSKClientIdentity", 2001, false,
              REQUEST_OUT(callSyncRequestGetPSKClientIdentity, Zuno_Ifc_ClientIdentity_RequestByClient_t)},
    TypedCall{"GetPSKByClientIdentity", 2002, false,
              REQUEST_IN_OUT(callSyncRequestGetPSKByClientIdentity, Zuno_Ifc_ClientIdentity_t, Zuno_Ifc_PSKData_t)},
    TypedCall{"GetClientData", 2003, false,
              REQUEST_IN_OUT(callSyncRequestGetClientType, Zuno_Ifc_PortTuple_t, Zuno_Ifc_ClientData_t)},
    TypedCall{"GetClientContext", 2004, false,
              REQUEST_IN_OUT(callSyncRequestGetClientContext, Zuno_Ifc_PortTuple_t, Zuno_Ifc_ClientContext_t)},
    TypedCall{"GetExternalClientDeviceIdentification", 2005, false,
              REQUEST_IN_OUT(callSyncRequestGetClientDeviceIdentification, Zuno_Ifc_PortTuple_t, Zuno_Ifc_ClientDeviceIdent_t)},
    TypedCall{"SystemRequest_GetRandomBytes", 3000, false,
              REQUEST_IN_OUT(callSyncRequestSystemRequest_GetRandomBytes, unsigned char, Zuno_Ifc_RandomBytes_t)},
    TypedCall{"SystemRequest_GetSystemUptime", 3001, false,
              REQUEST_OUT(callSyncRequestSystemRequest_GetSystemUptime, Zuno_Ifc_SystemUptime_t)},
    TypedCall{"SystemRequest_GetVehicleTime", 3002, false,
              REQUEST_OUT(callSyncRequestSystemRequest_GetVehicleTime, Zuno_Ifc_SystemVehicleTime_t)},
    TypedCall{"SystemRequest_ReadFile", 3004, false,
              REQUEST_IN_OUT(callSyncRequestSystemRequest_ReadFile, Zuno_Ifc_Filetype_t, Zuno_Ifc_File_t)},
    TypedCall{"SystemRequest_WriteFile", 3005, false,
              REQUEST_IN_OUT(callSyncRequestSystemRequest_WriteFile, Zuno_Ifc_File_t, Zuno_Ifc_Filestate_t)},
    TypedCall{"SystemRequest_GetExternalIP", 3006, false,
              REQUEST_OUT(callSyncRequestSystemRequest_GetExternalIP, Zuno_Ifc_IPAddress_t)}),
  [](const ::testing::TestParamInfo<TypedCall>& tested) { return std::string(tested.param.traceName); });

// A null output passes through untouched. Input is null too, because this call has no input
// record.
TEST_F(SyncCallsTest, NullOutputIsHandedToTheCallbacksUnchanged)
{
  HostCalls host;
  dispatcher.registerCallback(CALLBACK_ID_SYNC_REQUEST, &host, HostCalls::syncRequest());
  dispatcher.callSyncRequestSystemRequest_GetExternalIP(nullptr);
  EXPECT_EQ((std::vector<HostCall>{{"request", &host, 3006, nullptr, nullptr}}), host.calls());
}

// answers holds one host per value, each host returning that value from all three calls. expected
// is the combined result.
struct ResultCase
{
  const char* name;
  std::vector<std::uint32_t> answers;
  std::uint32_t expected;
};

class ResultCallTest : public SyncCallsTest, public ::testing::WithParamInterface<ResultCase>
{
};

TEST_P(ResultCallTest, IsZeroWhenAnyCallbackAnsweredZeroAndEveryCallbackIsCalled)
{
  const auto& c = GetParam();
  std::vector<HostCall> journal;
  std::vector<std::unique_ptr<HostCalls>> hosts;
  for (const auto answer : c.answers)
  {
    hosts.push_back(std::make_unique<HostCalls>(&journal));
    hosts.back()->result = answer;
    dispatcher.registerCallback(CALLBACK_ID_NVM_COMMAND, hosts.back().get(), HostCalls::nvmCommand());
    dispatcher.registerCallback(CALLBACK_ID_IPC_ACQUIRE_MESSAGE_BUFFER, hosts.back().get(), HostCalls::ipcAcquire());
    dispatcher.registerCallback(CALLBACK_ID_IPC_SEND_MESSAGE, hosts.back().get(), HostCalls::ipcSend());
  }
  std::uint8_t bytes[4] = {};
  std::uint8_t* buffer = nullptr;

  // All three result-returning calls follow the same combining rule.
  EXPECT_EQ(c.expected, dispatcher.callNVMCommand(ZUNO_NVM_CMD_NONE, 1, 2, 3, bytes));
  EXPECT_EQ(c.expected, dispatcher.callIPCAcquireMessageBuffer(16, &buffer));
  EXPECT_EQ(c.expected, dispatcher.callIPCSendMessage(7, 8, 9, bytes));
  // Every host is called once per call, even after one answered 0, so the journal grows by three
  // per host.
  EXPECT_EQ(3 * c.answers.size(), journal.size());
}

// NoCallback gives 1. AllFail {1, 7} gives 1, not 7, because any nonzero answers collapse to 1.
// Either position of a 0 answer gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, ResultCallTest,
                         ::testing::Values(ResultCase{"NoCallback", {}, 1}, ResultCase{"AllFail", {1, 7}, 1},
                                           ResultCase{"LastSucceeds", {1, 0}, 0}, ResultCase{"FirstSucceeds", {0, 1}, 0}),
                         [](const ::testing::TestParamInfo<ResultCase>& tested) { return std::string(tested.param.name); });

TEST_F(SyncCallsTest, LogBinaryAndLogEventPassTheirArgumentsAfterTheirTraceLines)
{
  HostCalls host;
  dispatcher.registerCallback(CALLBACK_ID_LOG_BINARY, &host, HostCalls::logBinary());
  dispatcher.registerCallback(CALLBACK_ID_LOG_EVENT, &host, HostCalls::logEvent());
  const std::uint8_t data[3] = {1, 2, 3};

  dispatcher.callLogBinary(ZUNO_LOGLEVEL_WARNING, data, 3);
  dispatcher.callLogEvent("a", "b", "c", 42);

  // The level reaches LogBinary's host as its type field and the data pointer as its input.
  // LogEvent's host gets 42 as its type field.
  EXPECT_EQ((std::vector<HostCall>{{"logBinary/0/3", &host, ZUNO_LOGLEVEL_WARNING, data, nullptr},
                                   {"logEvent/a/b/c", &host, 42, nullptr, nullptr}}),
            host.calls());
  ASSERT_TRUE(hostLog.waitForLines(2));
  EXPECT_EQ((std::vector<std::string>{"Trace: Calling sync OEM callback 'LogBinary'.\n",
                                      "Trace: Calling sync OEM callback 'LogEvent'.\n"}),
            hostLog.texts());
}

// A host callback that changes the table while a call walks it.
struct SelfRemovingHost
{
  // A pointer back to the dispatcher lets the callback clear the table while a call is running.
  OEMDispatcher* dispatcher;
  int calls = 0;
  // Its shape matches a sync request callback: context, type, input and output.
  static void onRequest(const void* context, std::uint32_t, const void*, void*)
  {
    // The context arrives as const void*, but the object behind it is a non-const
    // SelfRemovingHost.
    auto* self = const_cast<SelfRemovingHost*>(static_cast<const SelfRemovingHost*>(context));
    ++self->calls;
    self->dispatcher->clearCallbacks();
  }
};

TEST_F(SyncCallsTest, ACallbackThatChangesTheTableDoesNotBreakTheRunningCall)
{
  SelfRemovingHost first{&dispatcher};
  SelfRemovingHost second{&dispatcher};
  const void* callback = reinterpret_cast<const void*>(&SelfRemovingHost::onRequest);
  dispatcher.registerCallback(CALLBACK_ID_SYNC_REQUEST, &first, callback);
  dispatcher.registerCallback(CALLBACK_ID_SYNC_REQUEST, &second, callback);

  // On the first call, first clears the table, yet second is still called, so the running call
  // walks the list as it was when it began. The second call finds an empty table, which keeps both
  // counts at 1.
  dispatcher.callSyncRequest(REQUEST_GET_CLIENT_TYPE, nullptr, nullptr);
  dispatcher.callSyncRequest(REQUEST_GET_CLIENT_TYPE, nullptr, nullptr);

  EXPECT_EQ(1, first.calls);
  EXPECT_EQ(1, second.calls);
}

}  // namespace
}  // namespace OEMInterface
