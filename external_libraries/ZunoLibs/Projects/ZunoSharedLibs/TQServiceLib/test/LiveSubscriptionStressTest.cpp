// A client that keeps subscribing and unsubscribing a collection with autosubscribe over its
// WebSocket while the application keeps creating, updating and deleting the collection's
// elements through the data thread: the service's threads meet in the subscription manager,
// the tree, the updater and the trigger. Run it under TSan.

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Net/WebSocket.h>
#include <gtest/gtest.h>

#include "CommunicationLib/testing/LoopbackPort.h"
#include "CommunicationLib/testing/WebsocketTestKit.h"
#include "Logging/Log.h"
#include "TQServiceJSONDataCache.h"
#include "TQServiceLib/testing/SubscriptionCount.h"
#include "TQServiceLib/testing/TestService.h"
#include "WebsocketSubsystem.h"

namespace Zuno {
namespace TQService {
namespace {

using testing::SubscriptionCount;
using testing::TestService;

const std::chrono::seconds RUN_TIME(2);
const std::chrono::seconds DEADLINE(10);
const std::string FIRST = "4f1c7c0e-2b7a-4f5e-9a3c-0d2b6f1e8a11";
const std::string AUTOSUBSCRIBE =
  R"({"type":"subscribe","event":"/api/v1/svc/things","autosubscribe":true})";
const std::string AUTOUNSUBSCRIBE =
  R"({"type":"unsubscribe","event":"/api/v1/svc/things","autosubscribe":true})";

Poco::SharedPtr<Poco::JSON::Object> thing(const std::string& id, int speed)
{
  Poco::SharedPtr<Poco::JSON::Object> body(new Poco::JSON::Object());
  if (!id.empty())
  {
    body->set("id", id);
  }
  body->set("speed", speed);
  return body;
}

std::string uuidOf(int index)
{
  char text[37];
  std::snprintf(text, sizeof(text), "00000000-0000-4000-8000-%012d", index);
  return text;
}

/// Sends the request about the collection and reads until its acknowledgement of the type.
void request(Poco::Net::WebSocket& client, const std::string& text, const std::string& type)
{
  client.sendFrame(text.data(), static_cast<int>(text.size()));
  for (;;)
  {
    const Net::testing::Frame frame = Net::testing::receiveFrame(client);
    if (frame.flags == 0)
    {
      throw std::runtime_error("the connection ended");
    }
    const auto reply = Poco::JSON::Parser().parse(frame.payload).extract<Poco::JSON::Object::Ptr>();
    if (reply->optValue<std::string>("type", "") == type &&
        reply->optValue<std::string>("event", "") == "/api/v1/svc/things")
    {
      return;
    }
  }
}

/// The whole run; returns the subscriptions the manager holds after a last autosubscribe
/// once the changes ended, and the elements there are then.
std::pair<Poco::UInt32, Poco::UInt32> churn()
{
  TestService service(Net::testing::freeLoopbackPort());
  if (!service.startup())
  {
    throw std::runtime_error("the service does not start");
  }
  SubscriptionCount count(service.websocketSubsystem()->subscriptionManager());
  Poco::Net::WebSocket client = Net::testing::connectClient(service.port());
  std::atomic<bool> stop{false};

  // Each request waits for its acknowledgement (reading the notifications that come between),
  // so the client never falls behind nor runs ahead of the service.
  std::thread subscriber([&] {
    while (!stop)
    {
      request(client, AUTOSUBSCRIBE, "subscribe");
      request(client, AUTOUNSUBSCRIBE, "unsubscribe");
    }
  });
  int elements = 1;
  service.cache().createXObjectByIPC(TestService::SERVICE, TestService::THINGS, thing(FIRST, 0));
  const auto end = std::chrono::steady_clock::now() + RUN_TIME;
  for (int round = 1; std::chrono::steady_clock::now() < end; ++round)
  {
    service.cache().createXObjectByIPC(TestService::SERVICE, TestService::THINGS, thing(uuidOf(round), round));
    service.cache().updateXObjectByIPC(TestService::SERVICE, TestService::THINGS, thing(FIRST, round));
    if (round % 2 == 0)
    {
      service.cache().deleteXObjectByIPC(TestService::SERVICE, TestService::THINGS, uuidOf(round - 1));
      service.cache().deleteXObjectByIPC(TestService::SERVICE, TestService::THINGS, uuidOf(round));
      elements = 1;
    }
    else
    {
      elements = 2;
    }
  }
  stop = true;
  subscriber.join();

  // With the data quiet, one more autosubscribe: the collection and each element once.
  request(client, AUTOSUBSCRIBE, "subscribe");
  const Poco::UInt32 held = count.waitFor(1 + elements, std::chrono::seconds(3));
  client.shutdown();
  service.shutdown();
  return {held, static_cast<Poco::UInt32>(elements)};
}

TEST(LiveSubscriptionStressTest, SubscribingWhileTheDataChangesEndsWithEachElementSubscribedOnce)
{
  Logging::Log::SetLogLevel(Poco::Message::PRIO_ERROR, "");
  std::future<std::pair<Poco::UInt32, Poco::UInt32>> run = std::async(std::launch::async, churn);
  if (run.wait_for(DEADLINE) != std::future_status::ready)
  {
    ADD_FAILURE() << "the run did not end within " << DEADLINE.count() << " s";
    std::abort();
  }
  const auto result = run.get();
  EXPECT_EQ(1 + result.second, result.first);
}

}  // namespace
}  // namespace TQService
}  // namespace Zuno
