/*
 * Runs an HTTP server on the given port through HTTPServerFactory and puts in place the services
 * it relies on. The constructor registers a ClientConnectionManager with the settings' limits when
 * the locator has none. start registers an OEMDispatcher when none is present and installs a
 * SimpleErrorHandler, remembering the handler it replaced. The destructor stops the server and
 * undoes both steps.
 */
#include "CommunicationLib/testing/ScriptedServer.h"

#include <typeinfo>
#include <utility>

#include <Poco/ErrorHandler.h>

#include "ApplicationServices/ApplicationServices.h"
#include "Http/HTTPServerFactory.h"
#include "OEMInterface/OEMDispatcher.h"
#include "Util/SimpleErrorHandler.h"

namespace Zuno {
namespace Net {
namespace testing {

ScriptedServer::ScriptedServer(std::uint16_t port, Poco::SharedPtr<Poco::Net::HTTPRequestHandlerFactory> handlers)
  : ScriptedServer(port, std::move(handlers), Settings())
{
}

ScriptedServer::ScriptedServer(std::uint16_t port, Poco::SharedPtr<Poco::Net::HTTPRequestHandlerFactory> handlers,
                               const Settings& settings)
  : m_port(port)
{
  // An existing manager is kept, so settings.limits only take effect when none was registered yet.
  if (ApplicationServices::getService<ClientConnectionManager>().isNull())
  {
    // The factory takes it from there, and takes it out again when it goes.
    ApplicationServices::getLocator()->insert(
      &typeid(ClientConnectionManager),
      Poco::Any(Poco::SharedPtr<ClientConnectionManager>(new ClientConnectionManager(settings.limits))));
  }
  HTTPServerFactory::Parameter parameter;
  parameter.name = "ScriptedServer";
  parameter.port = port;
  parameter.headerTimeout = settings.headerTimeout;
  parameter.bodyTimeout = settings.bodyTimeout;
  parameter.lingerTimeout = settings.lingerTimeout;
  m_factory.reset(new HTTPServerFactory(parameter, handlers));
}

ScriptedServer::~ScriptedServer()
{
  // The server is shut down and its factory released before the previous error handler returns and
  // the dispatcher leaves the locator.
  stop();
  m_factory.reset();
  if (m_errorHandler)
  {
    Poco::ErrorHandler::set(m_previousErrorHandler);
  }
  // Only a dispatcher that this server inserted is erased; one registered elsewhere stays.
  if (m_registeredDispatcher)
  {
    ApplicationServices::getLocator()->erase(&typeid(OEMInterface::OEMDispatcher));
  }
}

bool ScriptedServer::start()
{
  if (ApplicationServices::getService<OEMInterface::OEMDispatcher>().isNull())
  {
    Poco::SharedPtr<OEMInterface::OEMDispatcher> dispatcher(new OEMInterface::OEMDispatcher());
    m_registeredDispatcher = ApplicationServices::getLocator()->insert(&typeid(OEMInterface::OEMDispatcher), Poco::Any(dispatcher));
  }
  // Calling start again neither installs a second handler nor overwrites the remembered previous
  // one.
  if (!m_errorHandler)
  {
    m_errorHandler.reset(new Util::SimpleErrorHandler());
    m_previousErrorHandler = Poco::ErrorHandler::set(m_errorHandler.get());
  }
  return m_factory->startup();
}

void ScriptedServer::stop()
{
  m_factory->shutdown();
}

}  // namespace testing
}  // namespace Net
}  // namespace Zuno
