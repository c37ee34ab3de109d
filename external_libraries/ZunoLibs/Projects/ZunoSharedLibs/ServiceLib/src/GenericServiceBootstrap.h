#pragma once

#include <memory>

#include <Poco/SharedPtr.h>

namespace Poco {
class ErrorHandler;
}

namespace Zuno {
namespace Net {
class ClientConnectionManager;
}
namespace Util {
class SimpleErrorHandler;
}

namespace Service {

class ServiceNotifications;
class SubscriptionTrigger;
class WebsocketSubsystem;

/// Starts and stops one web-interface service as a whole: makes sure a client connection
/// manager is published, builds the service's WebSocket subsystem around the subscription
/// trigger the derived class supplies (subscriptions served from then on), installs the libraries' error handler while Poco's default one is in
/// place, runs the derived class's own start and stop steps, and raises the service's start
/// and stop events (ServiceNotifications, published in the service locator).
///
/// A failed start is rolled back: the derived stop steps run, the WebSocket subsystem is taken
/// down and the error handler that was installed before is put back. A failed stop leaves the service started, so a later
/// shutdown runs all steps again.
///
/// Threads: construction, startup, shutdown and destruction on the application's thread that
/// owns the service, never at once; the events' delegates run there. No lock of its own.
class GenericServiceBootstrap
{
public:
  /// Publishes the notifications and sets the base time of the libraries' time stamps.
  GenericServiceBootstrap();
  /// Takes back the error handler while it is still installed and removes the notifications
  /// from the locator. A derived class stops the service (shutdown) in its own destructor:
  /// its stop steps cannot run once it is destroyed.
  virtual ~GenericServiceBootstrap();

  GenericServiceBootstrap(const GenericServiceBootstrap&) = delete;
  GenericServiceBootstrap& operator=(const GenericServiceBootstrap&) = delete;

  /// True when the service started; false when its start steps failed (it is then rolled
  /// back). Poco::AssertionViolationException "No subscription interface provided" when the
  /// derived class supplies no trigger.
  bool startup();
  /// True when the service is stopped (or was not started); false when its stop steps failed.
  bool shutdown();

  bool isStarted() const { return m_started; }
  Poco::SharedPtr<ServiceNotifications> notifications() const { return m_notifications; }
  /// The WebSocket side of the service while it is started (empty otherwise).
  Poco::SharedPtr<WebsocketSubsystem> websocketSubsystem() const { return m_websocketSubsystem; }

protected:
  virtual bool startupImpl() = 0;
  /// The derived stop steps; they run before the WebSocket subsystem is taken down.
  virtual bool shutdownImpl() = 0;
  /// The trigger through which the service's data changes reach its subscriptions.
  virtual Poco::SharedPtr<SubscriptionTrigger> createSubscriptionInterface() = 0;
  /// The manager published when none is: by default one with the default limits.
  virtual Poco::SharedPtr<Net::ClientConnectionManager> createClientConnectionManager();

private:
  void installErrorHandler();
  /// Puts back the handler found before ours, while ours is the installed one.
  void restoreErrorHandler();

  /// Takes the WebSocket subsystem down and drops it.
  void dropWebsocketSubsystem();

  bool m_started = false;
  Poco::SharedPtr<WebsocketSubsystem> m_websocketSubsystem;
  Poco::SharedPtr<ServiceNotifications> m_notifications;
  std::unique_ptr<Util::SimpleErrorHandler> m_ownErrorHandler;
  Poco::ErrorHandler* m_previousErrorHandler = nullptr;
};

}  // namespace Service
}  // namespace Zuno
