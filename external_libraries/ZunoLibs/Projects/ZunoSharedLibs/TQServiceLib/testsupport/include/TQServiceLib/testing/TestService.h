#pragma once

#include <cstdint>
#include <memory>

#include <Poco/SharedPtr.h>

#include "GenericServiceBootstrap.h"
#include "JSONDataCache/JSONDataCache.h"
#include "Message/MessageSync.h"
#include "ServiceDBLib/testing/ScriptedDataHandler.h"

namespace OEMInterface {
class OEMDispatcher;
}

namespace Zuno {
namespace Net {
class HTTPServerFactory;
}
namespace TQService {

class SubscrTriggerTQService;
class TQServiceJSONDataCache;

namespace testing {

/// One small web-interface service built in code, for tests and the test service tool: the
/// service "svc" (API version 1.2.3) on a port, with the resources "things" (element type
/// "thing": "speed" integer, "label" text, "tags" texts) and "others" (element type "other":
/// "label", "thing" a reference), every method allowed by their access rules, and a data handler that accepts
/// every client write. Its data thread runs from construction; its database is in the
/// service locator from construction to destruction, beside a host dispatcher with an empty
/// callback table (as in the engine); startup serves it on [::1]:port, HTTP
/// and WebSocket subscriptions, with its subscription trigger published for the object API.
///
/// Threads: construction, startup, shutdown and destruction on one thread; the object API from
/// any.
class TestService : public Service::GenericServiceBootstrap
{
public:
  static const char* const SERVICE;
  static const char* const THINGS;
  static const char* const OTHERS;
  static const char* const VERSION;

  explicit TestService(std::uint16_t port);
  ~TestService() override;

  TQServiceJSONDataCache& cache() { return *m_cache; }
  Util::MessageSync& messageSync() { return m_messageSync; }
  Zuno::testing::ScriptedDataHandler& dataHandler() { return m_dataHandler; }
  std::uint16_t port() const { return m_port; }

protected:
  /// Starts the HTTP server.
  bool startupImpl() override;
  /// Closes the data queue first, so that requests still waiting for the data thread are
  /// released (503), then stops the HTTP server and withdraws the trigger.
  bool shutdownImpl() override;
  /// The trigger on the data thread and the database, published under its own type.
  Poco::SharedPtr<Service::SubscriptionTrigger> createSubscriptionInterface() override;

private:
  // In this order, so that the data thread is joined before the database and its schema go,
  // and the servers go before the data thread.
  std::uint16_t m_port;
  Poco::SharedPtr<OEMInterface::OEMDispatcher> m_dispatcher;
  JSONDataCache::JSONDataCache::Services m_services;
  Zuno::testing::ScriptedDataHandler m_dataHandler;
  Poco::SharedPtr<TQServiceJSONDataCache> m_cache;
  Util::MessageSync m_messageSync;
  std::unique_ptr<Net::HTTPServerFactory> m_servers;
  Poco::SharedPtr<SubscrTriggerTQService> m_trigger;
};

}  // namespace testing
}  // namespace TQService
}  // namespace Zuno
