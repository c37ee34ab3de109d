/*
 * Checks the server factory, which starts an HTTP server on the IPv6 loopback, manages further
 * servers keyed by host adapter address and registers a ClientConnectionManager in the service
 * locator. Adapter changes reach it as events through the OEM dispatcher taken from the locator.
 * The tests raise those events by hand and read bodies with Poco's HTTP client. Across startup,
 * shutdown, moves and shared stop deadlines, they check log lines, listening ports and the shared
 * handler factory.
 */
#include "Http/HTTPServerFactory.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/StreamCopier.h>
#include <gtest/gtest.h>

#include "ApplicationServices/ApplicationServices.h"
#include "ClientConnectionManager.h"
#include "CommunicationLib/testing/LoopbackPort.h"
#include "Logging/testing/LogRecorder.h"
#include "OEMInterface/OEMDispatcher.h"
#include "OEMInterface/OEMPayloads.h"

namespace Zuno {
namespace Net {
namespace {

using Zuno::testing::LogRecorder;

// Answers every request with the five bytes "hello" as text/plain.
class HelloHandler : public Poco::Net::HTTPRequestHandler
{
public:
  void handleRequest(Poco::Net::HTTPServerRequest&, Poco::Net::HTTPServerResponse& response) override
  {
    response.setContentType("text/plain");
    response.sendBuffer("hello", 5);
  }
};

class HelloFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
  {
    return new HelloHandler();
  }
};

// Answers a request once it has read its whole body; counts the requests it has begun.
class BodyReadingFactory : public Poco::Net::HTTPRequestHandlerFactory
{
public:
  // The count rises under the lock, and waiters are woken only after the lock is released.
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest&) override
  {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      ++m_begun;
    }
    m_changed.notify_all();
    return new Reader();
  }

  bool waitUntilBegun(int count)
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Waits ten seconds at most, and false means fewer handlers began in that time; the predicate
    // also covers a count reached before the wait started.
    return m_changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_begun >= count; });
  }

private:
  class Reader : public Poco::Net::HTTPRequestHandler
  {
  public:
    void handleRequest(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response) override
    {
      std::string body;
      // Blocks until the whole declared body has arrived or the connection fails, so a request
      // whose body never comes stays inside this handler.
      Poco::StreamCopier::copyToString(request.stream(), body);
      response.sendBuffer("read", 4);
    }
  };

  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_begun = 0;
};

// The host's record of one network adapter: its first member is the address text.
struct AdapterRecord
{
  const char* address;
};

class HTTPServerFactoryTest : public ::testing::Test
{
protected:
  ~HTTPServerFactoryTest() override { ApplicationServices::clear(); }

  HTTPServerFactory::Parameter parameter(bool localhostOnly)
  {
    HTTPServerFactory::Parameter p;
    p.name = "svc";
    p.port = port;
    p.localhostOnly = localhostOnly;
    return p;
  }

  // A localhost-only factory's parameter on a port of its own, for a second factory beside the
  // first.
  static HTTPServerFactory::Parameter otherPort()
  {
    HTTPServerFactory::Parameter p;
    p.name = "svc";
    p.port = testing::freeLoopbackPort();
    p.localhostOnly = true;
    return p;
  }

  Poco::SharedPtr<OEMInterface::OEMDispatcher> registerDispatcher()
  {
    Poco::SharedPtr<OEMInterface::OEMDispatcher> dispatcher(new OEMInterface::OEMDispatcher());
    ApplicationServices::getLocator()->insert(&typeid(OEMInterface::OEMDispatcher), Poco::Any(dispatcher));
    return dispatcher;
  }

  // Poco's event delivers synchronously, so the tests can check the log right after each call; the
  // factory reads the record through eventData.
  void raiseAdapterEvent(OEMInterface::OEMDispatcher& dispatcher, std::int32_t type, AdapterRecord* record)
  {
    OEMInterface::ReceiveEventPayload<void> payload;
    payload.eventType = type;
    payload.eventData = record;
    dispatcher.receiveEvent.notify(this, payload);
  }

  // The body of a GET on [::1]:port; throws Poco's network error when nobody answers.
  std::string get()
  {
    // A new session, and so a new connection, on each call.
    Poco::Net::HTTPClientSession session(Poco::Net::SocketAddress("::1", port));
    return get(session);
  }

  // The body of a GET in the session, on its kept-alive connection once it has one.
  static std::string get(Poco::Net::HTTPClientSession& session)
  {
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, "/", Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::ostringstream body;
    Poco::StreamCopier::copyStream(session.receiveResponse(response), body);
    return body.str();
  }

  LogRecorder log;
  // A fresh free port for each test; parameter() uses it and get() connects to it.
  std::uint16_t port = testing::freeLoopbackPort();
  // One handler factory shared by every HTTPServerFactory in a test, so its reference count shows
  // who still holds it.
  Poco::SharedPtr<Poco::Net::HTTPRequestHandlerFactory> handlers{new HelloFactory()};
};

TEST_F(HTTPServerFactoryTest, ADefaultParameterIsCompletedFromTheConnectionLimit)
{
  // A default Parameter is completed: the name becomes "UnnamedMicroService" plus ":" and port 0,
  // with a keep-alive of 60 seconds, 200 threads and the address ::1.
  HTTPServerFactory factory(HTTPServerFactory::Parameter(), handlers);
  EXPECT_EQ("UnnamedMicroService:0", factory.getServerName());
  const HTTPServerFactory::Parameter& completed = factory.getServerParameters();
  EXPECT_EQ(60u, completed.keepAliveTimeout);
  EXPECT_EQ(200, completed.maxThreads);
  EXPECT_EQ("::1", completed.address);

  // createServerParameter carries these over, the keep-alive as seconds, and sets the maximum of
  // keep-alive requests to 0.
  const Poco::Net::HTTPServerParams::Ptr params = completed.createServerParameter();
  EXPECT_EQ("UnnamedMicroService:0", params->getServerName());
  EXPECT_EQ(Poco::Timespan(60, 0), params->getKeepAliveTimeout());
  EXPECT_EQ(0, params->getMaxKeepAliveRequests());
  EXPECT_EQ(200, params->getMaxThreads());
}

TEST_F(HTTPServerFactoryTest, TheFirstServerListensOnTheServerAddressAndAdmitsConnections)
{
  HTTPServerFactory::Parameter p = parameter(true);
  p.address = "127.0.0.1";  // handed out only, never listened on
  HTTPServerFactory factory(p, handlers);
  ASSERT_TRUE(factory.startup());

  EXPECT_EQ("hello", get());
  // Startup marks the registered connection manager ready.
  EXPECT_TRUE(ApplicationServices::getService<ClientConnectionManager>()->isReadyForConnections());
  // A localhost-only factory does not subscribe to adapter events.
  EXPECT_TRUE(log.contains("Notice: Server \"svc:" + std::to_string(port) +
                           "\" operates only on Localhost, skipped binding to Add/RemoveIpAdapter-Event."));
  EXPECT_TRUE(log.contains("Info: Server svc:" + std::to_string(port) + " started successfully"));
  EXPECT_THROW(Poco::Net::StreamSocket(Poco::Net::SocketAddress("127.0.0.1", port)), Poco::Net::ConnectionRefusedException);
  EXPECT_FALSE(factory.startNewServer("::1"));
}

TEST_F(HTTPServerFactoryTest, WithoutHostDispatcherStartupFailsButTheFirstServerRuns)
{
  // Without localhostOnly the factory needs the dispatcher from the locator; with none registered,
  // startup reports false after the loopback server has already started.
  HTTPServerFactory factory(parameter(false), handlers);
  EXPECT_FALSE(factory.startup());
  EXPECT_TRUE(log.contains("Error: Can not start HTTP Server! OEM-Dispatcher is not available!"));
  EXPECT_EQ("hello", get());
}

TEST_F(HTTPServerFactoryTest, AServerThatCannotListenFailsTheStartup)
{
  // Both factories ask for the same port, so the second one cannot bind.
  HTTPServerFactory first(parameter(true), handlers);
  ASSERT_TRUE(first.startup());
  HTTPServerFactory second(parameter(true), handlers);
  log.clear();

  EXPECT_FALSE(second.startup());
  std::vector<std::string> lines;
  for (const auto& line : log.lines())
  {
    // Keeps only the lines that start with "Error: " or "Critical: "; rfind at position 0 tests
    // for a prefix.
    if (line.rfind("Error: ", 0) == 0 || line.rfind("Critical: ", 0) == 0)
    {
      lines.push_back(line);
    }
  }
  // The socket error, then the critical line naming the server, then the startup failure, in this
  // order.
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ(0u, lines[0].find("Error: Failed to create server socket: "));
  EXPECT_EQ("Critical: Unable to start server svc:" + std::to_string(port), lines[1]);
  EXPECT_EQ("Error: Failed to start HTTP-Server for Localhost", lines[2]);
}

TEST_F(HTTPServerFactoryTest, HostAdaptersAreCheckedAndKeyedByTheirNormalisedAddress)
{
  Poco::SharedPtr<OEMInterface::OEMDispatcher> dispatcher = registerDispatcher();
  HTTPServerFactory factory(parameter(false), handlers);
  ASSERT_TRUE(factory.startup());

  AdapterRecord loopback{"::1"};
  AdapterRecord loopbackLong{"0:0:0:0:0:0:0:1"};
  AdapterRecord v4{"127.0.0.1"};
  AdapterRecord garbage{"no address"};
  AdapterRecord withoutText{nullptr};
  log.clear();
  // Type 501 reports an added adapter and 502, below, a removed one. ::1 in its short or long
  // writing is the loopback server that already runs. IPv4 and unparsable text are refused at
  // different log levels, and a null record and a record without text are both ignored.
  raiseAdapterEvent(*dispatcher, 501, &loopback);
  raiseAdapterEvent(*dispatcher, 501, &loopbackLong);
  raiseAdapterEvent(*dispatcher, 501, &v4);
  raiseAdapterEvent(*dispatcher, 501, &garbage);
  raiseAdapterEvent(*dispatcher, 501, nullptr);
  raiseAdapterEvent(*dispatcher, 501, &withoutText);

  EXPECT_TRUE(log.contains("Trace: ---> IpAdapter ::1 already registered"));
  EXPECT_TRUE(log.contains("Trace: ---> IpAdapter 0:0:0:0:0:0:0:1 already registered"));
  EXPECT_TRUE(log.contains("Notice: ---> IpAdapter 127.0.0.1 is invalid: only IPv6 supported!"));
  EXPECT_TRUE(log.contains("Warning: ---> IpAdapter no address is invalid: Invalid address - no address"));
  EXPECT_EQ(2u, log.count("Info: Ignoring null IP adapter."));
  EXPECT_EQ("hello", get());

  // Removed in another writing, the address is still the same server.
  raiseAdapterEvent(*dispatcher, 502, &loopbackLong);
  EXPECT_TRUE(log.contains("Info: ---> IpAdapter:0:0:0:0:0:0:0:1 removed"));
  // The server behind ::1 is stopped, so the loopback port no longer answers.
  EXPECT_THROW(get(), Poco::Net::NetException);
  raiseAdapterEvent(*dispatcher, 502, &loopback);
  // Removing again in the short writing finds nothing, because both writings were one key.
  EXPECT_TRUE(log.contains("Warning: ---> Can't remove IpAdapter:::1. Not registered."));
  // With no server left the factory counts as shutting down.
  raiseAdapterEvent(*dispatcher, 501, &loopback);
  EXPECT_TRUE(log.contains("Warning: HTTPServerFactory is shutting down! Ignore new ip-adapter."));
}

TEST_F(HTTPServerFactoryTest, AfterShutdownNoServerRunsAndTheFactoryCanStartAgain)
{
  Poco::SharedPtr<OEMInterface::OEMDispatcher> dispatcher = registerDispatcher();
  HTTPServerFactory factory(parameter(false), handlers);
  ASSERT_TRUE(factory.startup());
  ASSERT_TRUE(factory.shutdown());
  EXPECT_THROW(get(), Poco::Net::NetException);

  AdapterRecord loopback{"::1"};
  log.clear();
  raiseAdapterEvent(*dispatcher, 501, &loopback);
  EXPECT_TRUE(log.lines().empty());  // no binding is left

  // A factory that was shut down starts again on the same port.
  ASSERT_TRUE(factory.startup());
  EXPECT_EQ("hello", get());
}

TEST_F(HTTPServerFactoryTest, AMovedFactoryServesAndHearsTheHostInsteadOfTheOldOne)
{
  Poco::SharedPtr<OEMInterface::OEMDispatcher> dispatcher = registerDispatcher();
  std::unique_ptr<HTTPServerFactory> original(new HTTPServerFactory(parameter(false), handlers));
  ASSERT_TRUE(original->startup());
  // The moved-to factory takes over the running server and the event subscription, and destroying
  // the original afterwards must release neither.
  HTTPServerFactory moved(std::move(*original));
  original.reset();

  EXPECT_EQ("svc:" + std::to_string(port), moved.getServerName());
  EXPECT_EQ("hello", get());
  AdapterRecord loopback{"::1"};
  // The moved factory now handles the removal event and stops the ::1 server.
  raiseAdapterEvent(*dispatcher, 502, &loopback);
  EXPECT_TRUE(log.contains("Info: ---> IpAdapter:::1 removed"));
  EXPECT_THROW(get(), Poco::Net::NetException);
}

// One service port's factory stopping must not end the connections of another port served by
// the same handlers (the service bootstrap shares one handler factory between its ports).
TEST_F(HTTPServerFactoryTest, StoppingOneFactoryLeavesTheConnectionsOfAnotherOnTheSameHandlersServing)
{
  const HTTPServerFactory::Parameter other = otherPort();
  HTTPServerFactory stopping(parameter(true), handlers);
  HTTPServerFactory staying(other, handlers);
  ASSERT_TRUE(stopping.startup() && staying.startup());
  // Keep-alive makes the second get reuse the first one's connection to the staying factory.
  Poco::Net::HTTPClientSession session(Poco::Net::SocketAddress("::1", other.port));
  session.setKeepAlive(true);
  ASSERT_EQ("hello", get(session));

  stopping.shutdown();

  EXPECT_EQ("hello", get(session));
}

// A service stops the factories of all its ports with one deadline: the requests being handled
// everywhere are cut at one grace's end, not at the end of a grace of each factory.
TEST_F(HTTPServerFactoryTest, FactoriesStoppedWithOneDeadlineShareItsGrace)
{
  Poco::SharedPtr<BodyReadingFactory> readers(new BodyReadingFactory());
  const HTTPServerFactory::Parameter other = otherPort();
  HTTPServerFactory first(parameter(true), readers);
  HTTPServerFactory second(other, readers);
  ASSERT_TRUE(first.startup() && second.startup());
  // A body declared and never sent: each request is being handled until the stop cuts it.
  std::vector<Poco::Net::StreamSocket> clients;
  for (std::uint16_t served : {port, other.port})
  {
    clients.emplace_back(Poco::Net::SocketAddress("::1", served));
    const std::string head = "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n";
    clients.back().sendBytes(head.data(), static_cast<int>(head.size()));
  }
  // Both requests must be inside a handler before the stop, or there would be nothing to cut.
  ASSERT_TRUE(readers->waitUntilBegun(2));

  const auto grace = std::chrono::seconds(2);
  // The grace ends two seconds from now; the second time point lies ten seconds ahead and is not
  // reached in this test.
  const HTTPServerFactory::StopDeadline deadline{std::chrono::steady_clock::now() + grace,
                                                 std::chrono::steady_clock::now() + std::chrono::seconds(10)};
  // The first factory still has a request running, so it returns only once the grace is over.
  first.shutdownBy(deadline);
  const auto secondBegins = std::chrono::steady_clock::now();
  second.shutdownBy(deadline);

  EXPECT_GE(secondBegins, deadline.graceEnd);
  // With the grace already over, the second factory must return in under one second, half the
  // grace.
  EXPECT_LT(std::chrono::steady_clock::now() - secondBegins, grace / 2) << "a grace of the second factory's own";
}

TEST_F(HTTPServerFactoryTest, AStoppedServerHoldsTheHandlersNoLonger)
{
  HTTPServerFactory factory(parameter(true), handlers);
  ASSERT_TRUE(factory.startup());
  ASSERT_EQ("hello", get());

  factory.shutdown();

  // The server that ran held a reference as well, and shutdown released it.
  EXPECT_EQ(2, handlers.referenceCount());  // this test's and the factory's, for a new start
}

TEST_F(HTTPServerFactoryTest, TheLastFactoryTakesTheManagerOutOfTheLocator)
{
  std::unique_ptr<HTTPServerFactory> first(new HTTPServerFactory(parameter(true), handlers));
  std::unique_ptr<HTTPServerFactory> second(new HTTPServerFactory(parameter(true), handlers));
  // Constructing a factory, without any startup, is enough to put the manager into the locator.
  Poco::SharedPtr<ClientConnectionManager> manager = ApplicationServices::getService<ClientConnectionManager>();
  ASSERT_FALSE(manager.isNull());
  manager.reset();

  first.reset();
  // The manager stays while one factory is left and is removed with the last one.
  EXPECT_FALSE(ApplicationServices::getService<ClientConnectionManager>().isNull());
  second.reset();
  EXPECT_TRUE(ApplicationServices::getService<ClientConnectionManager>().isNull());
}

}  // namespace
}  // namespace Net
}  // namespace Zuno
