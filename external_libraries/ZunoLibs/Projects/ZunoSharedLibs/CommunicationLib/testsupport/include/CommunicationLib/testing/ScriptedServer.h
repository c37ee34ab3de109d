#pragma once

#include <cstdint>
#include <memory>

#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/SharedPtr.h>
#include <Poco/Timespan.h>

#include "ClientConnectionManager.h"
#include "Http/ServerParams.h"

namespace Poco {
class ErrorHandler;
}

namespace Zuno {
namespace Net {

class HTTPServerFactory;

namespace testing {

/// Serves a request-handler factory on [::1]:port through the web interface's HTTP server
/// factory, set up as the service hosting sets it up: a host dispatcher in the service locator
/// (without host callbacks, so no adapter servers) and the libraries' error handler. Its time-outs
/// and connection limits are the hosting's unless the settings say otherwise; the limits hold
/// when the service locator has no connection manager yet.
///
/// Threads: start, stop and destruction on one thread; requests on the server's workers.
class ScriptedServer
{
public:
  struct Settings
  {
    Poco::Timespan headerTimeout = ServerParams::DEFAULT_HEADER_TIMEOUT;
    Poco::Timespan bodyTimeout = ServerParams::DEFAULT_BODY_TIMEOUT;
    Poco::Timespan lingerTimeout = ServerParams::DEFAULT_LINGER_TIMEOUT;
    ClientConnectionManager::ConnectionLimits limits;
  };

  ScriptedServer(std::uint16_t port, Poco::SharedPtr<Poco::Net::HTTPRequestHandlerFactory> handlers);
  ScriptedServer(std::uint16_t port, Poco::SharedPtr<Poco::Net::HTTPRequestHandlerFactory> handlers,
                 const Settings& settings);
  /// Stops the server and takes back what start installed.
  ~ScriptedServer();

  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  /// True once the server listens and admits connections.
  bool start();
  void stop();

  std::uint16_t port() const { return m_port; }

private:
  std::uint16_t m_port;
  std::unique_ptr<HTTPServerFactory> m_factory;
  std::unique_ptr<Poco::ErrorHandler> m_errorHandler;
  Poco::ErrorHandler* m_previousErrorHandler = nullptr;
  bool m_registeredDispatcher = false;
};

}  // namespace testing
}  // namespace Net
}  // namespace Zuno
