/*
 * Tests OEMEventBinding through the dispatcher's bindResponse. Events are raised on receiveEvent
 * or on the typed events. The tests check what each listener receives, how often its context is
 * triggered, the trace and error lines that reach the host log callback, and that releasing a
 * context or destroying the dispatcher unhooks the handler. Each test gets a fresh dispatcher with
 * HostLog registered as its log-message callback. The last test races a release against events
 * raised on a second thread.
 */
#include <atomic>
#include <thread>

#include <Poco/Delegate.h>
#include <gtest/gtest.h>

#include "OEMInterface/BindContext.h"
#include "OEMInterface/OEMDispatcher.h"
#include "OEMInterface/testing/HostLog.h"

namespace OEMInterface {
namespace {

using testing::HostLog;

// A library class that listens to one kind of host event.
template <typename P>
struct Listener
{
  // Records the sender, a copy of the payload and the payload's address, then runs action, which
  // may change the payload or throw.
  void on(const void* sender, P& payload)
  {
    senders.push_back(sender);
    received.push_back(payload);
    payloadAddresses.push_back(&payload);
    if (action)
    {
      action(payload);
    }
  }
  std::vector<const void*> senders;
  std::vector<P> received;
  std::vector<const P*> payloadAddresses;
  std::function<void(P&)> action;
};

struct TriggerCounter
{
  // Collects the context that triggeredEvent passes, so a test can check it is the binding itself.
  void on(const void*, BindContext*& context) { seen.push_back(context); }
  std::vector<BindContext*> seen;
};

class EventBindingTest : public ::testing::Test
{
protected:
  // Host lines go to hostLog, so tests can compare the binding's trace and error lines.
  void SetUp() override { dispatcher->registerCallback(CALLBACK_ID_LOG_MESSAGE, &hostLog, HostLog::logCallback()); }
  void TearDown() override { delete dispatcher; }

  void raise(std::int32_t type, void* data)
  {
    ReceiveEventPayload<void> payload;
    payload.eventType = type;
    payload.eventData = data;
    dispatcher->receiveEvent.notify(this, payload);
  }

  std::vector<std::string> hostLines() { return hostLog.textsAfterDrain(*dispatcher); }

  HostLog hostLog;
  // This is a raw pointer so a test can destroy the dispatcher before the bindings that outlive
  // it. TearDown deletes whichever dispatcher is current.
  OEMDispatcher* dispatcher = new OEMDispatcher();
  // Only its address is used, as the host's event record.
  char adapterRecord = 0;
};

TEST_F(EventBindingTest, TypedBindingDeliversOnlyItsEventTypeButIsTriggeredByEveryEvent)
{
  Listener<AddIPAdapterPayload> listener;
  TriggerCounter triggers;
  auto context = dispatcher->bindResponse(Poco::delegate(&listener, &Listener<AddIPAdapterPayload>::on));
  context->triggeredEvent += Poco::delegate(&triggers, &TriggerCounter::on);

  raise(501, &adapterRecord);
  raise(502, &adapterRecord);

  ASSERT_EQ(1u, listener.received.size());
  EXPECT_EQ(501, listener.received[0].eventType);
  EXPECT_EQ(&adapterRecord, listener.received[0].eventData);
  // Bindings notify with a null sender, not the sender that raise passed.
  EXPECT_EQ(nullptr, listener.senders[0]);
  // trigger runs for every received event, including the 502 event that the filter drops: 2 events
  // give 2 triggers.
  EXPECT_EQ(2, context->triggerCount());
  EXPECT_EQ((std::vector<BindContext*>{context.get(), context.get()}), triggers.seen);
  // Type names in these lines are the typeid(P).name() texts.
  EXPECT_EQ((std::vector<std::string>{"Trace: Handle event from OEM with subtype: 'N12OEMInterface19AddIPAdapterPayloadE'.\n"}),
            hostLines());
}

TEST_F(EventBindingTest, EachTypedBindingPicksItsOwnTypeOutOfTheSameEvents)
{
  Listener<AddIPAdapterPayload> added;
  Listener<RemoveIPAdapterPayload> removed;
  Listener<EarlyShutdownWarningPayload> shutdown;
  auto a = dispatcher->bindResponse(Poco::delegate(&added, &Listener<AddIPAdapterPayload>::on));
  auto r = dispatcher->bindResponse(Poco::delegate(&removed, &Listener<RemoveIPAdapterPayload>::on));
  auto s = dispatcher->bindResponse(Poco::delegate(&shutdown, &Listener<EarlyShutdownWarningPayload>::on));

  raise(502, nullptr);
  raise(501, nullptr);
  // 503 matches none of the three filters but still triggers each binding, so a and s each count
  // 4.
  raise(503, nullptr);
  raise(502, nullptr);

  EXPECT_EQ(1u, added.received.size());
  EXPECT_EQ(2u, removed.received.size());
  EXPECT_EQ(0u, shutdown.received.size());
  EXPECT_EQ(4, a->triggerCount());
  EXPECT_EQ(4, s->triggerCount());
}

TEST_F(EventBindingTest, GenericBindingSeesTheHostsOwnPayloadObject)
{
  Listener<ReceiveEventPayload<void>> listener;
  // The write shows that the delegate gets the host's payload object by reference, not a copy.
  listener.action = [](ReceiveEventPayload<void>& payload) { payload.eventType = -7; };
  auto context = dispatcher->bindResponse(Poco::delegate(&listener, &Listener<ReceiveEventPayload<void>>::on));
  ReceiveEventPayload<void> payload;
  payload.eventType = 42;

  dispatcher->receiveEvent.notify(this, payload);

  ASSERT_EQ(1u, listener.received.size());
  EXPECT_EQ(&payload, listener.payloadAddresses[0]);
  EXPECT_EQ(-7, payload.eventType);
  EXPECT_EQ((std::vector<std::string>{"Trace: Handle event from OEM with type: 'N12OEMInterface19ReceiveEventPayloadIvEE'.\n"}),
            hostLines());
}

TEST_F(EventBindingTest, MemoryAndMessageBindingsPassTheHostsPayloadOn)
{
  Listener<NVMResultPayload> results;
  Listener<NVMChangePayload> changes;
  Listener<IPCReceiveMessagePayload> messages;
  auto r = dispatcher->bindResponse(Poco::delegate(&results, &Listener<NVMResultPayload>::on));
  auto c = dispatcher->bindResponse(Poco::delegate(&changes, &Listener<NVMChangePayload>::on));
  auto m = dispatcher->bindResponse(Poco::delegate(&messages, &Listener<IPCReceiveMessagePayload>::on));
  // The field values only make the payloads recognizable; the checks compare addresses.
  NVMResultPayload result{3, 0};
  IPCReceiveMessagePayload message{9, nullptr, 0};

  dispatcher->nvmResultEvent.notify(this, result);
  dispatcher->ipcReceiveMessageEvent.notify(this, message);

  EXPECT_EQ((std::vector<const NVMResultPayload*>{&result}), results.payloadAddresses);
  EXPECT_EQ((std::vector<const IPCReceiveMessagePayload*>{&message}), messages.payloadAddresses);
  EXPECT_TRUE(changes.received.empty());
  EXPECT_EQ(1, r->triggerCount());
  // No change event is raised, so the change binding never triggers.
  EXPECT_EQ(0, c->triggerCount());
  EXPECT_EQ((std::vector<std::string>{"Trace: Received response from OEM with type: 'N12OEMInterface16NVMResultPayloadE'.\n",
                                      "Trace: Received response from OEM with type: 'N12OEMInterface24IPCReceiveMessagePayloadE'.\n"}),
            hostLines());
}

TEST_F(EventBindingTest, ReleasingTheContextTakesTheHandlerOffTheEvent)
{
  Listener<AddIPAdapterPayload> listener;
  auto context = dispatcher->bindResponse(Poco::delegate(&listener, &Listener<AddIPAdapterPayload>::on));
  // Dropping the only reference destroys the binding, and its destructor unbinds it.
  context = nullptr;

  raise(501, nullptr);

  EXPECT_TRUE(listener.received.empty());
  EXPECT_TRUE(dispatcher->receiveEvent.empty());
  // The binding must leave no handler on dispatcherDestroyedEvent either.
  EXPECT_TRUE(dispatcher->dispatcherDestroyedEvent.empty());
}

TEST_F(EventBindingTest, BindingsOutlivingTheDispatcherForgetIt)
{
  Listener<AddIPAdapterPayload> listener;
  auto context = dispatcher->bindResponse(Poco::delegate(&listener, &Listener<AddIPAdapterPayload>::on));
  auto other = dispatcher->bindResponse(Poco::delegate(&listener, &Listener<AddIPAdapterPayload>::on));

  // The dispatcher goes first. Releasing context afterwards must touch nothing of the freed
  // dispatcher.
  delete dispatcher;
  dispatcher = new OEMDispatcher();
  context = nullptr;  // touches nothing of the destroyed dispatcher (the sanitizer builds check)

  // other never triggers, since the new dispatcher knows nothing of it.
  EXPECT_EQ(0, other->triggerCount());
}

TEST_F(EventBindingTest, ADelegateReleasingItsOwnBindingKeepsItAliveUntilTheHandlerEnds)
{
  Listener<AddIPAdapterPayload> listener;
  Poco::AutoPtr<BindContext> context;
  // The delegate drops the last outside reference while it is running. keepAlive in the handler
  // holds the binding until the handler returns.
  listener.action = [&](AddIPAdapterPayload&) { context = nullptr; };
  context = dispatcher->bindResponse(Poco::delegate(&listener, &Listener<AddIPAdapterPayload>::on));

  raise(501, nullptr);
  raise(501, nullptr);

  // The second raise finds the binding already unbound, so there is only one delivery.
  EXPECT_EQ(1u, listener.received.size());
  EXPECT_TRUE(dispatcher->receiveEvent.empty());
}

TEST_F(EventBindingTest, AThrowingDelegateIsReportedAndNotTriggeredAndTheNextEventArrives)
{
  Listener<AddIPAdapterPayload> listener;
  int calls = 0;
  // Throws a Poco exception on the first call and an int on the second, covering both catch
  // branches. The third call returns normally.
  listener.action = [&](AddIPAdapterPayload&) {
    if (++calls == 1)
    {
      throw Poco::InvalidArgumentException("bad adapter");
    }
    if (calls == 2)
    {
      throw 7;
    }
  };
  auto context = dispatcher->bindResponse(Poco::delegate(&listener, &Listener<AddIPAdapterPayload>::on));

  raise(501, nullptr);
  raise(501, nullptr);
  raise(501, nullptr);

  EXPECT_EQ(3u, listener.received.size());
  // trigger follows notify inside the try block, so only the third call, which does not throw,
  // triggers.
  EXPECT_EQ(1, context->triggerCount());
  const std::string name = "N12OEMInterface19AddIPAdapterPayloadE";
  const std::string trace = "Trace: Handle event from OEM with subtype: '" + name + "'.\n";
  EXPECT_EQ((std::vector<std::string>{
              trace, "Error: Exception: Invalid argument: bad adapter while processing event from OEM with type: '" + name + "'.\n",
              trace, "Error: Exception while processing event from OEM with type: '" + name + "'.\n", trace}),
            hostLines());
}

// The last release on one thread while the host raises events on another must neither
// destroy the binding under a running handler nor revive it afterwards.
TEST_F(EventBindingTest, ReleaseRacingWithHostEventsIsSafe)
{
  std::atomic<int> delivered{0};
  struct Counter
  {
    std::atomic<int>* delivered;
    void on(const void*, AddIPAdapterPayload&) { delivered->fetch_add(1); }
  } counter{&delivered};
  for (int round = 0; round < 200; ++round)
  {
    // Each round uses a fresh binding. raise runs on the host thread while this thread drops the
    // last reference.
    auto context = dispatcher->bindResponse(Poco::delegate(&counter, &Counter::on));
    std::atomic<bool> stop{false};
    std::atomic<bool> started{false};
    std::thread host([&] {
      while (!stop.load())
      {
        raise(501, nullptr);
        started = true;
      }
    });
    // Waiting until at least one raise has finished means each round delivers at least once, so
    // 200 rounds give at least 200 deliveries.
    while (!started.load())
    {
      std::this_thread::yield();
    }
    context = nullptr;
    stop = true;
    host.join();
  }
  EXPECT_GE(delivered.load(), 200);
  // Every released binding has left receiveEvent.
  EXPECT_TRUE(dispatcher->receiveEvent.empty());
}

}  // namespace
}  // namespace OEMInterface
