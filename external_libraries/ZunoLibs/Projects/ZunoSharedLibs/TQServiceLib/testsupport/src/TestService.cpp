/*
 * Builds the test service's schema in code, publishes a host dispatcher and the data cache in the
 * application locator, and starts the data thread, all during construction. Startup serves the
 * service on a localhost-only HTTP server whose handlers share the message sync.
 * createSubscriptionInterface restarts the data thread if a shutdown stopped it, then makes and
 * publishes the trigger. The destructor shuts down first, then stops the data thread and withdraws
 * the cache and dispatcher.
 */
#include "TQServiceLib/testing/TestService.h"

#include <typeinfo>

#include <Poco/Any.h>

#include "ApplicationServices/ApplicationServices.h"
#include "Http/HTTPServerFactory.h"
#include "OEMInterface/OEMDispatcher.h"
#include "RequestHandlerFactory.h"
#include "ServiceDBLib/testing/TestSchema.h"
#include "SubscrTriggerTQService.h"
#include "TQServiceJSONDataCache.h"

namespace Zuno {
namespace TQService {
namespace testing {

const char* const TestService::SERVICE = "svc";
const char* const TestService::THINGS = "things";
const char* const TestService::OTHERS = "others";
const char* const TestService::VERSION = "1.2.3";

TestService::TestService(std::uint16_t port) : m_port(port), m_dispatcher(new OEMInterface::OEMDispatcher())
{
  ApplicationServices::publish(m_dispatcher);
  using Zuno::testing::addResource;
  auto service = Zuno::testing::makeService(SERVICE, port, VERSION);
  auto things =
    addResource(*service, THINGS, "thing", 1,
                {{"speed", DBData::Integer, false}, {"label", DBData::String, false}, {"tags", DBData::String, true}});
  auto others =
    addResource(*service, OTHERS, "other", 2, {{"label", DBData::String, false}, {"thing", DBData::ObjectRef, false}});
  Zuno::testing::setRules(*things, {Zuno::testing::globalRule(true, true, true)});
  Zuno::testing::setRules(*others, {Zuno::testing::globalRule(true, true, true)});
  m_services[SERVICE] = service;

  m_messageSync.start();
  m_cache = new TQServiceJSONDataCache(m_services, &m_dataHandler, m_messageSync);
  // Stored as a Poco::SharedPtr<TQServiceJSONDataCache>, the exact type that
  // getService<TQServiceJSONDataCache> casts to; if a cache is registered already, the locator
  // keeps that one and warns.
  ApplicationServices::getLocator()->insert(&typeid(TQServiceJSONDataCache), Poco::Any(m_cache));
}

TestService::~TestService()
{
  // Shutdown comes first, so the servers and the trigger are gone before the data thread stops.
  shutdown();
  m_messageSync.stop();
  // Withdraw removes the entry only while it still holds this very cache, so a cache registered by
  // someone else stays.
  ApplicationServices::withdraw(m_cache);
  ApplicationServices::withdraw(m_dispatcher);
}

bool TestService::startupImpl()
{
  Net::HTTPServerFactory::Parameter parameter;
  parameter.name = "TestService";
  parameter.port = m_port;
  parameter.localhostOnly = true;
  m_servers.reset(new Net::HTTPServerFactory(parameter, new RequestHandlerFactory(m_messageSync)));
  return m_servers->startup();
}

bool TestService::shutdownImpl()
{
  m_messageSync.stop();
  // Null when startup never ran or a shutdown already dropped the servers.
  if (m_servers)
  {
    m_servers->shutdown();
    m_servers.reset();
  }
  // With no trigger created yet, withdraw finds a null pointer and removes nothing.
  ApplicationServices::withdraw(m_trigger);
  return true;
}

Poco::SharedPtr<Service::SubscriptionTrigger> TestService::createSubscriptionInterface()
{
  if (!m_messageSync.isRunning())
  {
    // A start after a stop.
    m_messageSync.start();
  }
  m_trigger = new SubscrTriggerTQService(m_messageSync, m_cache);
  ApplicationServices::publish(m_trigger);
  return m_trigger;
}

}  // namespace testing
}  // namespace TQService
}  // namespace Zuno
