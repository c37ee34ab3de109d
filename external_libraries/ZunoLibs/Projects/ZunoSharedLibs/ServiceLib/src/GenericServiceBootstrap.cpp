#include "GenericServiceBootstrap.h"

#include <typeinfo>

#include <Poco/Any.h>
#include <Poco/ErrorHandler.h>
#include <Poco/Timestamp.h>

#include "ApplicationServices/ApplicationServices.h"
#include "ClientConnectionManager.h"
#include "Logging/Log.h"
#include "ServiceNotifications.h"
#include "Time/Timestamp.h"
#include "Util/SimpleErrorHandler.h"

namespace Zuno {
namespace Service {

namespace {

// Registers the object unless that very object is registered already (the locator keeps an
// entry somebody else made and warns).
template <typename T>
void publish(const Poco::SharedPtr<T>& object)
{
  if (ApplicationServices::getService<T>() != object)
  {
    ApplicationServices::getLocator()->insert(&typeid(T), Poco::Any(object));
  }
}

template <typename T>
void withdrawAll()
{
  while (ApplicationServices::getLocator()->erase(&typeid(T)))
  {}
}

}  // namespace

GenericServiceBootstrap::GenericServiceBootstrap() : m_notifications(new ServiceNotifications())
{
  publish(m_notifications);
  Timestamp::initSystemTime(Poco::Timestamp());
}

GenericServiceBootstrap::~GenericServiceBootstrap()
{
  // The derived stop steps are gone by now; calling them here would call a pure function.
  if (m_started)
  {
    ZUNO_LOG_ERROR << "Service destroyed while started" << '\n';
  }
  restoreErrorHandler();
  m_ownErrorHandler.reset();
  withdrawAll<ServiceNotifications>();
}

Poco::SharedPtr<Net::ClientConnectionManager> GenericServiceBootstrap::createClientConnectionManager()
{
  return new Net::ClientConnectionManager();
}

bool GenericServiceBootstrap::startup()
{
  if (ApplicationServices::getService<Net::ClientConnectionManager>().isNull())
  {
    publish(createClientConnectionManager());
  }
  installErrorHandler();
  if (startupImpl())
  {
    m_notifications->serviceStarted.notify(this);
    m_started = true;
    return true;
  }
  shutdownImpl();
  restoreErrorHandler();
  ZUNO_LOG_ERROR << "Service startup failed" << '\n';
  return false;
}

bool GenericServiceBootstrap::shutdown()
{
  if (!m_started)
  {
    return true;
  }
  m_notifications->serviceStopping.notify(this);
  if (!shutdownImpl())
  {
    ZUNO_LOG_ERROR << "Service shutdown failed" << '\n';
    return false;
  }
  withdrawAll<Net::ClientConnectionManager>();
  m_started = false;
  return true;
}

void GenericServiceBootstrap::installErrorHandler()
{
  if (Poco::ErrorHandler::get() != Util::SimpleErrorHandler::pocoDefaultHandler())
  {
    return;
  }
  if (!m_ownErrorHandler)
  {
    m_ownErrorHandler.reset(new Util::SimpleErrorHandler());
  }
  m_previousErrorHandler = Poco::ErrorHandler::set(m_ownErrorHandler.get());
}

void GenericServiceBootstrap::restoreErrorHandler()
{
  if (m_ownErrorHandler && Poco::ErrorHandler::get() == m_ownErrorHandler.get())
  {
    Poco::ErrorHandler::set(m_previousErrorHandler);
  }
}

}  // namespace Service
}  // namespace Zuno
