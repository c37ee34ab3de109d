/*
 * Runs a service's start and stop around the derived startupImpl and shutdownImpl steps.
 * Construction publishes the notifications object and sets the time base. startup publishes a
 * client connection manager if none is published, builds and initializes the WebSocket subsystem
 * from the trigger createSubscriptionInterface returns, installs the error handler and calls
 * startupImpl; failure undoes these steps. shutdown runs only after a successful startup, which
 * m_started records.
 */
#include "GenericServiceBootstrap.h"

#include <typeinfo>

#include <Poco/Any.h>
#include <Poco/ErrorHandler.h>
#include <Poco/Timestamp.h>

#include "ApplicationServices/ApplicationServices.h"
#include "ClientConnectionManager.h"
#include "Logging/Log.h"
#include "ServiceNotifications.h"
#include "SubscriptionHandling/ISubscriptionDelegateFactory.h"
#include "SubscriptionHandling/SubscriptionTrigger.h"
#include "Time/Timestamp.h"
#include "Util/SimpleErrorHandler.h"
#include "WebsocketSubsystem.h"

namespace Zuno {
namespace Service {

GenericServiceBootstrap::GenericServiceBootstrap() : m_notifications(new ServiceNotifications())
{
  ApplicationServices::publish(m_notifications);
  Timestamp::initSystemTime(Poco::Timestamp());
}

GenericServiceBootstrap::~GenericServiceBootstrap()
{
  // The derived stop steps are gone by now; calling them here would call a pure function.
  if (m_started)
  {
    ZUNO_LOG_ERROR << "Service destroyed while started" << '\n';
  }
  // The subsystem is dropped before the error handler is restored, so an error raised while it
  // shuts down still reaches the handler.
  dropWebsocketSubsystem();
  restoreErrorHandler();
  m_ownErrorHandler.reset();
  ApplicationServices::withdrawAll<ServiceNotifications>();
}

Poco::SharedPtr<Net::ClientConnectionManager> GenericServiceBootstrap::createClientConnectionManager()
{
  return new Net::ClientConnectionManager();
}

bool GenericServiceBootstrap::startup()
{
  if (ApplicationServices::getService<Net::ClientConnectionManager>().isNull())
  {
    ApplicationServices::publish(createClientConnectionManager());
  }
  // After a successful startup the subsystem stays built, and a repeated startup reuses it;
  // shutdown or a failed startup drops it, so the next startup builds it again.
  if (m_websocketSubsystem.isNull())
  {
    const Poco::SharedPtr<SubscriptionTrigger> trigger = createSubscriptionInterface();
    if (trigger.isNull())
    {
      ZUNO_LOG_CRITICAL << "Unable to start service without SubscriptionInterface" << '\n';
      throw Poco::AssertionViolationException("No subscription interface provided");
    }
    m_websocketSubsystem = WebsocketSubsystem::create(trigger, Poco::SharedPtr<ISubscriptionDelegateFactory>());
  }
  m_websocketSubsystem->initializeSystem();
  installErrorHandler();
  if (startupImpl())
  {
    m_notifications->serviceStarted.notify(this);
    m_started = true;
    return true;
  }
  // shutdownImpl cleans up the partial start, without a serviceStopping notification; m_started
  // stays false.
  shutdownImpl();
  dropWebsocketSubsystem();
  restoreErrorHandler();
  ZUNO_LOG_ERROR << "Service startup failed" << '\n';
  return false;
}

bool GenericServiceBootstrap::shutdown()
{
  // A second shutdown, or one without a started service, does nothing and reports success.
  if (!m_started)
  {
    return true;
  }
  m_notifications->serviceStopping.notify(this);
  // On failure the subsystem and m_started are kept, so shutdown can be called again and notifies
  // serviceStopping again.
  if (!shutdownImpl())
  {
    ZUNO_LOG_ERROR << "Service shutdown failed" << '\n';
    return false;
  }
  dropWebsocketSubsystem();
  ApplicationServices::withdrawAll<Net::ClientConnectionManager>();
  m_started = false;
  return true;
}

void GenericServiceBootstrap::dropWebsocketSubsystem()
{
  if (m_websocketSubsystem)
  {
    m_websocketSubsystem->uninitializeSystem();
    m_websocketSubsystem.reset();
  }
}

void GenericServiceBootstrap::installErrorHandler()
{
  // Installs only over the Poco default, so a handler that other code set is left in place.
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
  // Restores only while ours is still current, so a handler that other code set later is not
  // undone.
  if (m_ownErrorHandler && Poco::ErrorHandler::get() == m_ownErrorHandler.get())
  {
    Poco::ErrorHandler::set(m_previousErrorHandler);
  }
}

}  // namespace Service
}  // namespace Zuno
