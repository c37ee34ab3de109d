/*
 * Tests how async responses are bound to requests. withAsyncResponse returns an AsyncCallContext.
 * When that context visits a CALLBACK_ID_ASYNC_REQUEST entry, it stamps the entry with a fresh
 * request id. A response notified on asyncResponseEvent with that id reaches the delegate once,
 * completes the context and removes its subscription. Responses are simulated by notifying the
 * event directly. The dispatcher is held by pointer so a test can destroy it while a context is
 * still alive.
 */
#include <Poco/Delegate.h>
#include <gtest/gtest.h>

#include "OEMInterface/AsyncCallContext.h"
#include "OEMInterface/OEMDispatcher.h"
#include "OEMInterface/testing/HostLog.h"

namespace OEMInterface {
namespace {

using testing::HostLog;

template <typename P>
struct Receiver
{
  // The sender and a copy of the payload are recorded before the optional throw, so a failed
  // delivery still counts as received.
  void on(const void* sender, P& payload)
  {
    senders.push_back(sender);
    received.push_back(payload);
    if (fail)
    {
      throw Poco::DataFormatException("unreadable VIN");
    }
  }
  std::vector<const void*> senders;
  std::vector<P> received;
  bool fail = false;
};

template <typename T>
struct CompletionCounter
{
  // Records each completedEvent notification together with the context it carried.
  void on(const void*, AsyncCallContext<T>*& context) { seen.push_back(context); }
  std::vector<AsyncCallContext<T>*> seen;
};

class RequestResponseBindingTest : public ::testing::Test
{
protected:
  // The dispatcher already exists from the member initializer when SetUp registers the log
  // callback on it.
  void SetUp() override { dispatcher->registerCallback(CALLBACK_ID_LOG_MESSAGE, &hostLog, HostLog::logCallback()); }
  // The orphan test replaces the dispatcher before the end, so TearDown always deletes a live one.
  void TearDown() override { delete dispatcher; }

  // value 11 and last 1 are fixed markers that the delivery test checks after they pass through.
  // The fixture is the sender given to notify.
  void respond(std::uint32_t requestId, void* data = nullptr)
  {
    AsyncResponsePayload<void> response;
    response.value = 11;
    response.requestId = requestId;
    response.data = data;
    response.last = 1;
    dispatcher->asyncResponseEvent.notify(this, response);
  }

  // The entry an asynchronous request would show its context before calling the host.
  UntypedCallbackEntry hostEntry(CallbackID_t id)
  {
    return UntypedCallbackEntry(id, &hostContext, nullptr, HostLog::logCallback());
  }

  std::vector<std::string> hostLines() { return hostLog.textsAfterDrain(*dispatcher); }

  HostLog hostLog;
  OEMDispatcher* dispatcher = new OEMDispatcher();
  int hostContext = 0;
  char record = 0;
};

TEST_F(RequestResponseBindingTest, EveryBindingDrawsTheNextRequestIdAndCarriesItsRequestType)
{
  Receiver<SystemRequest_GetVINPayload> vin;
  Receiver<AsyncResponsePayload<void>> generic;
  auto first = dispatcher->withAsyncResponse(Poco::delegate(&vin, &Receiver<SystemRequest_GetVINPayload>::on));
  auto second = dispatcher->withAsyncResponse(Poco::delegate(&generic, &Receiver<AsyncResponsePayload<void>>::on));

  auto entry = hostEntry(CALLBACK_ID_ASYNC_REQUEST);
  // The same entry is visited twice, and the second visit overwrites the stamped id. That
  // overwrite shows each binding draws the next id.
  first->visitCall(entry);
  const RequestId_t firstId = entry.getRequestId();
  second->visitCall(entry);
  EXPECT_EQ(firstId + 1, entry.getRequestId());
  // A binding for the VIN payload reports request type 3003, and the untyped void binding reports
  // 0xFFFFFFFF.
  EXPECT_EQ(3003u, first->requestType);
  EXPECT_EQ(0xFFFFFFFFu, second->requestType);
}

TEST_F(RequestResponseBindingTest, TheMatchingResponseIsDeliveredOnceAndCompletesTheRequest)
{
  Receiver<SystemRequest_GetVINPayload> receiver;
  CompletionCounter<void> completions;
  auto context = dispatcher->withAsyncResponse(Poco::delegate(&receiver, &Receiver<SystemRequest_GetVINPayload>::on));
  context->completedEvent += Poco::delegate(&completions, &CompletionCounter<void>::on);
  auto entry = hostEntry(CALLBACK_ID_ASYNC_REQUEST);
  context->visitCall(entry);
  const RequestId_t id = entry.getRequestId();

  // A response with a different id (id + 1) is ignored. The second matching response comes after
  // completion and is not delivered either.
  respond(id + 1);
  EXPECT_TRUE(receiver.received.empty());
  respond(id, &record);
  respond(id, &record);

  ASSERT_EQ(1u, receiver.received.size());
  // The delegate receives a null sender, not the fixture pointer passed to notify.
  EXPECT_EQ(nullptr, receiver.senders[0]);
  EXPECT_EQ(id, receiver.received[0].requestId);
  EXPECT_EQ(11u, receiver.received[0].value);
  EXPECT_EQ(&record, receiver.received[0].data);
  EXPECT_EQ(1u, receiver.received[0].last);
  EXPECT_EQ(1, context->triggerCount());
  EXPECT_TRUE(context->isCompleted());
  EXPECT_EQ((std::vector<AsyncCallContext<void>*>{context.get()}), completions.seen);
  // After completing, the binding has unsubscribed, leaving asyncResponseEvent with no delegates.
  EXPECT_TRUE(dispatcher->asyncResponseEvent.empty());
  // The payload type appears as std::type_info::name produces it on this toolchain.
  EXPECT_EQ((std::vector<std::string>{"Trace: Received async response with request id: '" + std::to_string(id) +
                                      "' and returned payload type: 'N12OEMInterface27SystemRequest_GetVINPayloadE'.\n"}),
            hostLines());
}

TEST_F(RequestResponseBindingTest, ResponsesAreIgnoredUnlessTheRequestWentThroughAnAsyncRequestEntry)
{
  Receiver<AsyncResponsePayload<void>> neverShown;
  Receiver<AsyncResponsePayload<void>> shownSync;
  auto unshown = dispatcher->withAsyncResponse(Poco::delegate(&neverShown, &Receiver<AsyncResponsePayload<void>>::on));
  auto sync = dispatcher->withAsyncResponse(Poco::delegate(&shownSync, &Receiver<AsyncResponsePayload<void>>::on));
  auto entry = hostEntry(CALLBACK_ID_SYNC_REQUEST);
  // unshown never visits any entry, and sync visits only a SYNC_REQUEST entry. Neither is bound,
  // and each logs its own "IGNORED" error. The expected lines show the unvisited binding as -1 and
  // the sync entry's id as 6.
  sync->visitCall(entry);

  respond(entry.getRequestId());

  EXPECT_TRUE(neverShown.received.empty());
  EXPECT_TRUE(shownSync.received.empty());
  EXPECT_FALSE(sync->isCompleted());
  const std::string ignored = " used. Binding IGNORED\n";
  const std::string start = "Error: RequestResponseBinding: Callback with async request expected but call with: ";
  EXPECT_EQ((std::vector<std::string>{start + "-1" + ignored, start + "6" + ignored}), hostLines());
}

TEST_F(RequestResponseBindingTest, AThrowingDelegateIsReportedAndTheRequestStaysIncomplete)
{
  Receiver<SystemRequest_GetVINPayload> receiver;
  receiver.fail = true;
  auto context = dispatcher->withAsyncResponse(Poco::delegate(&receiver, &Receiver<SystemRequest_GetVINPayload>::on));
  auto entry = hostEntry(CALLBACK_ID_ASYNC_REQUEST);
  context->visitCall(entry);
  const std::string id = std::to_string(entry.getRequestId());

  // The delegate throws on delivery. The exception is logged with the request id, the context
  // stays incomplete with trigger count 0, and the subscription is still removed.
  respond(entry.getRequestId());

  EXPECT_EQ(1u, receiver.received.size());
  EXPECT_FALSE(context->isCompleted());
  EXPECT_EQ(0, context->triggerCount());
  EXPECT_TRUE(dispatcher->asyncResponseEvent.empty());
  const auto lines = hostLines();
  ASSERT_EQ(2u, lines.size());
  // lines[1] is the error. The Poco message text is embedded, followed by the request id.
  EXPECT_EQ("Error: Exception: Bad data format: unreadable VIN while processing callback for request with id: " + id + "\n",
            lines[1]);
}

TEST_F(RequestResponseBindingTest, ARequestOutlivingTheDispatcherIsOrphaned)
{
  Receiver<SystemRequest_GetVINPayload> receiver;
  auto context = dispatcher->withAsyncResponse(Poco::delegate(&receiver, &Receiver<SystemRequest_GetVINPayload>::on));
  auto entry = hostEntry(CALLBACK_ID_ASYNC_REQUEST);
  context->visitCall(entry);

  // The context outlives its dispatcher. The new dispatcher's event has no subscription from this
  // binding, so the response reaches nobody.
  delete dispatcher;
  dispatcher = new OEMDispatcher();
  respond(entry.getRequestId());
  context = nullptr;  // touches nothing of the destroyed dispatcher (the sanitizer builds check)

  EXPECT_TRUE(receiver.received.empty());
}

}  // namespace
}  // namespace OEMInterface
