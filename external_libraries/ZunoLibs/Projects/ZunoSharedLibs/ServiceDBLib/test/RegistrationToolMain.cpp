// zuno-registration-tool: a service database built in code (the services "Veldran" and
// "Tavik") registered at the local service registry the way a web-interface service registers:
// on its data thread, watched by the registry monitor, registered again when the registry lost
// an entry, and removed at SIGTERM or SIGINT (exit code 0).
//
//   zuno-registration-tool [--log-level fatal|...|trace]
//
// Standard output: the log lines, and after every registration one line "services <json>"
// with the database's own list of its services ({"<name>": "<id>", ...}), read on its data
// thread; "unregistered" once the entries are removed at the end.

#include <iostream>
#include <sstream>
#include <string>

#include <Poco/AutoPtr.h>
#include <Poco/ConsoleChannel.h>
#include <Poco/Delegate.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/Logger.h>
#include <Poco/Message.h>

#include "JSONDataCache/JSONDataCache.h"
#include "Logging/CompoundLogChannel.h"
#include "Logging/Log.h"
#include "Message/MessageSync.h"
#include "SRServiceMonitor.h"
#include "ServiceDBLib/testing/TestSchema.h"
#include "Util/testing/StopSignals.h"
#include "ZunoServiceRegistration.h"

namespace {

using Zuno::Service::SRServiceMonitor;

// Log lines and the tool's own lines share the console channel, which writes one line at a time.
Poco::AutoPtr<Poco::ConsoleChannel> console(new Poco::ConsoleChannel(std::cout));

void say(const std::string& line)
{
  console->log(Poco::Message("zuno-registration-tool", line, Poco::Message::PRIO_FATAL));
}

// The service: its database, its data thread, its registration and the registry monitor, wired
// as a web-interface service's start-up wires them.
class RegisteredService
{
public:
  RegisteredService() : m_cache(m_services), m_registration(m_dataThread)
  {
    for (const char* name : {"Veldran", "Tavik"})
    {
      auto service = Zuno::testing::makeService(name, 29700, "1.2.0");
      service->setDescription(std::string(name) + " service");
      Zuno::testing::addResource(*service, "notifications", "notification", 1, {});
      m_services[name] = service;
    }
    m_dataThread.start();
    m_registration.setCache(m_cache);
  }

  ~RegisteredService() { m_dataThread.stop(); }

  void start()
  {
    m_monitor.reset(new SRServiceMonitor());
    m_monitor->serviceRegistryStatusChanged += Poco::delegate(this, &RegisteredService::onStatusChanged);
    m_monitor->serviceEntryGone += Poco::delegate(this, &RegisteredService::onEntryGone);
    registerServices();
  }

  void stop()
  {
    // No registration may run once the entries are removed: the monitor goes first.
    m_monitor->serviceRegistryStatusChanged -= Poco::delegate(this, &RegisteredService::onStatusChanged);
    m_monitor->serviceEntryGone -= Poco::delegate(this, &RegisteredService::onEntryGone);
    m_monitor.reset();
    m_registration.unregisterServices();
    say("unregistered");
  }

private:
  void registerServices()
  {
    std::vector<Zuno::MicroServiceInfo> records;
    if (!m_registration.getServiceListImpl(records) || !m_registration.registerServicesImpl(records))
    {
      say("registration failed");
      return;
    }
    m_monitor->addUUID(records.front().getIdString());
    say("services " + serviceList());
  }

  // The database's own view of its services, read on its data thread.
  std::string serviceList()
  {
    std::vector<Zuno::MicroServiceInfo> records;
    m_registration.getServiceListImpl(records);
    Poco::JSON::Object::Ptr list(new Poco::JSON::Object());
    for (const auto& record : records)
    {
      list->set(record.getName(), record.getIdString());
    }
    std::ostringstream text;
    Poco::JSON::Stringifier::condense(list, text);
    return text.str();
  }

  void onStatusChanged(const void*, SRServiceMonitor::SRStatus& status)
  {
    if (status == SRServiceMonitor::SR_AVAILABLE)
    {
      ZUNO_LOG_INFO << "Service registry is available again." << '\n';
    }
    else if (status == SRServiceMonitor::SR_FAILED)
    {
      ZUNO_LOG_WARNING << "Service registry not reachable anymore." << '\n';
    }
  }

  void onEntryGone(const void*, std::string&) { registerServices(); }

  Zuno::JSONDataCache::JSONDataCache::Services m_services;
  Zuno::JSONDataCache::JSONDataCache m_cache;
  Zuno::Util::MessageSync m_dataThread;
  Zuno::Service::ZunoServiceRegistryRegistration m_registration;
  std::unique_ptr<SRServiceMonitor> m_monitor;
};

}  // namespace

int main(int argc, char** argv)
{
  std::string level = "information";
  if (argc == 3 && std::string(argv[1]) == "--log-level")
  {
    level = argv[2];
  }
  else if (argc != 1)
  {
    std::cerr << "usage: zuno-registration-tool [--log-level LEVEL]" << std::endl;
    return 2;
  }

  const sigset_t stopSignals = Zuno::testing::blockStopSignals();

  Logging::Log::GetCompoundLogChannel()->addChannel(console);
  Logging::Log::SetLogLevel(static_cast<Poco::Message::Priority>(Poco::Logger::parseLevel(level)), "zuno-registration-tool");

  RegisteredService service;
  service.start();
  Zuno::testing::waitForStopSignal(stopSignals);
  service.stop();
  return 0;
}
