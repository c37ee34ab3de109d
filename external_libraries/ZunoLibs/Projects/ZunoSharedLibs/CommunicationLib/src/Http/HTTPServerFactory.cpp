#include "Http/HTTPServerFactory.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <typeinfo>
#include <utility>

#include <Poco/Bugcheck.h>
#include <Poco/Delegate.h>
#include <Poco/Exception.h>
#include <Poco/Net/IPAddress.h>
#include <Poco/ThreadPool.h>
#include <Poco/Timespan.h>

#include "ApplicationServices/ApplicationServices.h"
#include "ClientConnectionManager.h"
#include "Http/HTTPServer.h"
#include "Logging/Log.h"
#include "OEMInterface/BindContext.h"
#include "OEMInterface/OEMDispatcher.h"
#include "OEMInterface/OEMPayloads.h"
#include "ServerSocket.h"
#include "ZunoServerAddress.h"

namespace Zuno {
namespace Net {

namespace {

const int BACKLOG = 64;
// Worker threads a burst of connections started end this long after the burst (and a timer
// period more at the most).
const int THREAD_IDLE_SECONDS = 5;
// How long a stopped server waits for Poco's threads to let go of it: as long as Poco itself
// waits for a pooled thread to end when its pool goes.
const std::chrono::seconds LET_GO_LIMIT(10);

// One address written two ways ("::1", "0:0::1") is one server.
std::string normalisedAddress(const std::string& text)
{
  Poco::Net::IPAddress address;
  return Poco::Net::IPAddress::tryParse(text, address) ? address.toString() : text;
}

// The address text the host's adapter record points at; false (and the line for it) when there
// is no record or no text.
bool readAdapterAddress(void* adapterRecord, std::string& address)
{
  const char* text = adapterRecord == nullptr ? nullptr : *static_cast<const char* const*>(adapterRecord);
  if (text == nullptr)
  {
    ZUNO_LOG_INFO << "Ignoring null IP adapter." << '\n';
    return false;
  }
  address = text;
  return true;
}

}  // namespace

ServerParams::Ptr HTTPServerFactory::Parameter::createServerParameter() const
{
  ServerParams::Ptr params(new ServerParams());
  params->setServerName(name + ":" + std::to_string(port));
  params->setKeepAliveTimeout(Poco::Timespan(static_cast<long>(keepAliveTimeout), 0));
  params->setMaxKeepAliveRequests(0);
  params->setMaxThreads(maxThreads);
  params->setThreadIdleTime(Poco::Timespan(THREAD_IDLE_SECONDS, 0));
  params->setHeaderTimeout(headerTimeout);
  params->setBodyTimeout(bodyTimeout);
  params->setLingerTimeout(lingerTimeout);
  return params;
}

/// The link of one server to the factory's request handlers, cut when the server stops; made
/// for one view (ServerHandlers), which tells the link when Poco lets go of it.
///
/// Threads: handlers() on the server's workers; cut and the wait for the view on the thread that
/// stops the server; viewGone on whichever Poco thread releases the view. m_mutex guards
/// m_handlers and m_viewHeld; the handlers are used and released with it not held.
class HTTPServerFactory::HandlerLink
{
public:
  explicit HandlerLink(const Poco::SharedPtr<Poco::Net::HTTPRequestHandlerFactory>& handlers) : m_handlers(handlers) {}

  /// Null once cut.
  Poco::SharedPtr<Poco::Net::HTTPRequestHandlerFactory> handlers() const
  {
    qev::MutexLock lock(m_mutex);
    return m_handlers;
  }

  void cut()
  {
    Poco::SharedPtr<Poco::Net::HTTPRequestHandlerFactory> released;
    {
      qev::MutexLock lock(m_mutex);
      released.swap(m_handlers);
    }
  }

  void viewGone()
  {
    {
      qev::MutexLock lock(m_mutex);
      m_viewHeld = false;
    }
    m_viewReleased.notify_all();
  }

  /// Waits until Poco has let go of the view, at most for limit; true when it has.
  bool waitForViewGone(std::chrono::milliseconds limit)
  {
    qev::MutexLock lock(m_mutex);
    return lock.waitFor(m_viewReleased, limit, [this]() QEV_REQUIRES(m_mutex) { return !m_viewHeld; });
  }

private:
  mutable qev::Mutex m_mutex;
  Poco::SharedPtr<Poco::Net::HTTPRequestHandlerFactory> m_handlers QEV_GUARDED_BY(m_mutex);
  bool m_viewHeld QEV_GUARDED_BY(m_mutex) = true;
  std::condition_variable m_viewReleased;
};

/// The request handlers as one server sees them: its requests go to the factory's handlers until
/// its link is cut. (Each server tells its stop to its own connections, HTTPServer.)
///
/// Poco alone holds the view, through the server's connection dispatcher and its connections,
/// and may release it on any of its threads: the owner keeps only the link, and learns from it
/// when the view has gone, that is when Poco has let go of the server. Should Poco keep a
/// stopped server for ever all the same, the cut link leaves the view holding nothing of the
/// service.
class HTTPServerFactory::ServerHandlers : public Poco::Net::HTTPRequestHandlerFactory
{
public:
  explicit ServerHandlers(std::shared_ptr<HandlerLink> link) : m_link(std::move(link)) {}
  ~ServerHandlers() override { m_link->viewGone(); }

  /// Null once the link is cut: Poco answers 501 then.
  Poco::Net::HTTPRequestHandler* createRequestHandler(const Poco::Net::HTTPServerRequest& request) override
  {
    Poco::SharedPtr<Poco::Net::HTTPRequestHandlerFactory> handlers = m_link->handlers();
    return handlers.isNull() ? nullptr : handlers->createRequestHandler(request);
  }

private:
  const std::shared_ptr<HandlerLink> m_link;
};

HTTPServerFactory::ServerWrapper::ServerWrapper(const Poco::SharedPtr<HTTPServer>& server,
                                                std::shared_ptr<HandlerLink> link)
  : m_server(server), m_link(std::move(link))
{
}

HTTPServerFactory::ServerWrapper::~ServerWrapper()
{
  if (!m_server.isNull())
  {
    const StopDeadline deadline = StopDeadline::fromNow();
    beginStop();
    abortRequestsBy(deadline.graceEnd);
    releaseBy(deadline.end);
  }
}

void HTTPServerFactory::ServerWrapper::beginStop()
{
  m_server->beginStop();
}

void HTTPServerFactory::ServerWrapper::abortRequestsBy(std::chrono::steady_clock::time_point graceEnd)
{
  m_server->abortRequestsBy(graceEnd);
}

void HTTPServerFactory::ServerWrapper::releaseBy(std::chrono::steady_clock::time_point end)
{
  m_server.reset();
  m_link->cut();
  // Poco 1.11 forgets what it handed a pooled thread that has not begun it yet when the pool
  // goes, and then keeps the server's dispatcher for ever. Each thread handed the dispatcher of
  // a stopped server ends it at once (its connection cut, or a stop notification), and the last
  // one lets go of the view: once it has, the pool may go.
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
  if (!m_link->waitForViewGone(std::max(left, std::chrono::milliseconds(0))))
  {
    ZUNO_LOG_WARNING << "A stopped HTTP server is still held by a worker thread." << '\n';
  }
}

HTTPServerFactory::StopDeadline HTTPServerFactory::StopDeadline::fromNow()
{
  const auto now = std::chrono::steady_clock::now();
  return StopDeadline{now + HTTPServer::ABORT_GRACE, now + LET_GO_LIMIT};
}

HTTPServerFactory::HTTPServerFactory() : m_collector(THREAD_IDLE_SECONDS * 1000L, THREAD_IDLE_SECONDS * 1000L)
{
  startCollecting();
}

HTTPServerFactory::HTTPServerFactory(const Parameter& parameter,
                                     Poco::SharedPtr<Poco::Net::HTTPRequestHandlerFactory> requestHandlerFactory)
  : m_parameter(parameter)
  , m_serverName(parameter.name + ":" + std::to_string(parameter.port))
  , m_requestHandlerFactory(std::move(requestHandlerFactory))
  , m_collector(THREAD_IDLE_SECONDS * 1000L, THREAD_IDLE_SECONDS * 1000L)
{
  m_clientConnectionManager = ApplicationServices::getService<ClientConnectionManager>();
  if (m_clientConnectionManager.isNull())
  {
    m_clientConnectionManager = new ClientConnectionManager();
    ApplicationServices::getLocator()->insert(&typeid(ClientConnectionManager), Poco::Any(m_clientConnectionManager));
  }
  checkDefaultParameter();
  {
    qev::MutexLock lock(m_mutex);
    m_threadPool.reset(
      new Poco::ThreadPool(m_serverName, m_parameter.minThreads, m_parameter.maxThreads, THREAD_IDLE_SECONDS));
  }
  startCollecting();
}

void HTTPServerFactory::startCollecting()
{
  m_collector.start(Poco::TimerCallback<HTTPServerFactory>(*this, &HTTPServerFactory::collectIdleThreads));
}

void HTTPServerFactory::collectIdleThreads(Poco::Timer& /*timer*/)
{
  // The pool is the factory's own and calls nobody back.
  qev::MutexLock lock(m_mutex);
  if (m_threadPool)
  {
    m_threadPool->collect();
  }
}

HTTPServerFactory::HTTPServerFactory(HTTPServerFactory&& other) : HTTPServerFactory()
{
  *this = std::move(other);
}

HTTPServerFactory& HTTPServerFactory::operator=(HTTPServerFactory&& other)
{
  if (this == &other)
  {
    return *this;
  }
  m_clientConnectionManager = other.m_clientConnectionManager;
  other.m_clientConnectionManager.reset();
  m_requestHandlerFactory = other.m_requestHandlerFactory;
  other.m_requestHandlerFactory.reset();
  m_parameter = other.m_parameter;
  m_serverName = std::move(other.m_serverName);
  other.m_serverName.clear();

  ServerTable ownServers;
  std::unique_ptr<Poco::ThreadPool> ownPool;
  {
    qev::MutexLock own(m_mutex);
    qev::MutexLock others(other.m_mutex);
    ownPool = std::move(m_threadPool);
    m_threadPool = std::move(other.m_threadPool);
    ownServers.swap(m_servers);
    m_servers.swap(other.m_servers);
  }
  // Our old servers stop before the pool their connections run on goes.
  ownServers.clear();
  ownPool.reset();

  // The other's bindings call the other factory; this one binds anew instead.
  const bool otherWasBound = !other.m_addAdapterBinding.isNull() || !other.m_removeAdapterBinding.isNull();
  other.releaseAdapterBindings();
  releaseAdapterBindings();
  if (otherWasBound)
  {
    bindAdapterEvents();
  }
  return *this;
}

HTTPServerFactory::~HTTPServerFactory()
{
  // The last factory removes the manager from the locator when only the locator shares it still.
  if (!m_clientConnectionManager.isNull() && m_clientConnectionManager.referenceCount() == 2)
  {
    const bool registered =
      ApplicationServices::getService<ClientConnectionManager>().get() == m_clientConnectionManager.get();
    if (registered)
    {
      while (ApplicationServices::getLocator()->erase(&typeid(ClientConnectionManager)))
      {
      }
    }
  }
  stopHTTPServer();
  m_collector.stop();
  {
    qev::MutexLock lock(m_mutex);
    m_threadPool.reset();
  }
  m_requestHandlerFactory.reset();
  m_clientConnectionManager.reset();
}

bool HTTPServerFactory::startup()
{
  return startHTTPServer();
}

bool HTTPServerFactory::shutdown()
{
  return stopHTTPServer();
}

bool HTTPServerFactory::shutdownBy(const StopDeadline& deadline)
{
  return stopHTTPServer(deadline);
}

ServerSocket* HTTPServerFactory::createServerSocket(const std::string& address, std::uint16_t port)
{
  try
  {
    return new ServerSocket(m_clientConnectionManager, address, port, BACKLOG);
  }
  catch (const Poco::Exception& exception)
  {
    ZUNO_LOG_ERROR << "Failed to create server socket: " << exception.displayText() << '\n';
  }
  catch (const std::exception& exception)
  {
    ZUNO_LOG_ERROR << "Failed to create server socket: " << exception.what() << '\n';
  }
  return nullptr;
}

bool HTTPServerFactory::startNewServer(const std::string& address)
{
  qev::MutexLock lock(m_mutex);
  return startNewServerLocked(address);
}

bool HTTPServerFactory::startNewServerLocked(const std::string& address)
{
  if (!m_threadPool)
  {
    ZUNO_LOG_CRITICAL << "startNewServer" << ": ThreadPool is not initialised" << '\n';
    throw Poco::BugcheckException("ThreadPool is not initialised");
  }
  const std::string key = normalisedAddress(address);
  if (m_servers.count(key) != 0)
  {
    return false;
  }
  std::unique_ptr<ServerSocket> socket(createServerSocket(address, m_parameter.port));
  if (!socket)
  {
    ZUNO_LOG_CRITICAL << "Unable to start server " << m_serverName << '\n';
    return false;
  }
  ZUNO_LOG_TRACE << "Listening on port " << m_parameter.port << '\n';
  const auto link = std::make_shared<HandlerLink>(m_requestHandlerFactory);
  Poco::SharedPtr<HTTPServer> server(
    new HTTPServer(new ServerHandlers(link), *m_threadPool, *socket, m_parameter.createServerParameter()));
  server->start();
  return m_servers.emplace(key, Poco::SharedPtr<ServerWrapper>(new ServerWrapper(server, link))).second;
}

bool HTTPServerFactory::startHTTPServer()
{
  requireManager();
  if (!startNewServer(TQ_ZUNO_SERVER_IP))
  {
    ZUNO_LOG_ERROR << "Failed to start HTTP-Server for Localhost" << '\n';
    return false;
  }
  m_clientConnectionManager->notifyServerHasBeenStarted();
  if (m_parameter.localhostOnly)
  {
    ZUNO_LOG_NOTICE << "Server \"" << m_serverName
                    << "\" operates only on Localhost, skipped binding to Add/RemoveIpAdapter-Event." << '\n';
  }
  else if (!bindAdapterEvents())
  {
    ZUNO_LOG_ERROR << "Can not start HTTP Server! OEM-Dispatcher is not available!" << '\n';
    return false;
  }
  ZUNO_LOG_INFO << "Server " << m_serverName << " started successfully" << '\n';
  return true;
}

bool HTTPServerFactory::bindAdapterEvents()
{
  Poco::SharedPtr<OEMInterface::OEMDispatcher> dispatcher = ApplicationServices::getService<OEMInterface::OEMDispatcher>();
  if (dispatcher.isNull())
  {
    return false;
  }
  m_addAdapterBinding.reset();
  m_addAdapterBinding = dispatcher->bindResponse(Poco::delegate(this, &HTTPServerFactory::addHTTPServerSocket));
  m_removeAdapterBinding.reset();
  m_removeAdapterBinding = dispatcher->bindResponse(Poco::delegate(this, &HTTPServerFactory::removeHTTPServerSocket));
  return true;
}

void HTTPServerFactory::releaseAdapterBindings()
{
  m_addAdapterBinding.reset();
  m_removeAdapterBinding.reset();
}

bool HTTPServerFactory::stopHTTPServer()
{
  return stopHTTPServer(StopDeadline::fromNow());
}

bool HTTPServerFactory::stopHTTPServer(const StopDeadline& deadline)
{
  releaseAdapterBindings();
  ServerTable servers = takeServers();
  // Step by step for all of them, so that one server's grace and wait are every other's too.
  for (auto& entry : servers)
  {
    entry.second->beginStop();
  }
  for (auto& entry : servers)
  {
    entry.second->abortRequestsBy(deadline.graceEnd);
  }
  for (auto& entry : servers)
  {
    entry.second->releaseBy(deadline.end);
  }
  return true;
}

HTTPServerFactory::ServerTable HTTPServerFactory::takeServers()
{
  ServerTable servers;
  qev::MutexLock lock(m_mutex);
  servers.swap(m_servers);
  lock.unlock();
  return servers;
}

void HTTPServerFactory::addHTTPServerSocket(OEMInterface::AddIPAdapterPayload& payload)
{
  std::string address;
  if (!readAdapterAddress(payload.eventData, address))
  {
    return;
  }
  qev::MutexLock lock(m_mutex);
  if (m_servers.empty())
  {
    lock.unlock();
    ZUNO_LOG_WARNING << "HTTPServerFactory is shutting down! Ignore new ip-adapter." << '\n';
    return;
  }
  Poco::Net::IPAddress parsed;
  try
  {
    parsed = Poco::Net::IPAddress(address);
  }
  catch (const Poco::Exception& exception)
  {
    lock.unlock();
    ZUNO_LOG_WARNING << "---> IpAdapter " << address << " is invalid: " << exception.what() << " - " << exception.message()
                     << '\n';
    return;
  }
  if (parsed.family() != Poco::Net::IPAddress::IPv6)
  {
    lock.unlock();
    ZUNO_LOG_NOTICE << "---> IpAdapter " << address << " is invalid: only IPv6 supported!" << '\n';
    return;
  }
  const bool started = startNewServerLocked(address);
  lock.unlock();
  if (started)
  {
    ZUNO_LOG_INFO << "---> IpAdapter " << address << " added for port: " << m_parameter.port << '\n';
  }
  else
  {
    ZUNO_LOG_TRACE << "---> IpAdapter " << address << " already registered" << '\n';
  }
}

void HTTPServerFactory::removeHTTPServerSocket(OEMInterface::RemoveIPAdapterPayload& payload)
{
  std::string address;
  if (!readAdapterAddress(payload.eventData, address))
  {
    return;
  }
  Poco::SharedPtr<ServerWrapper> removed;
  {
    qev::MutexLock lock(m_mutex);
    const auto found = m_servers.find(normalisedAddress(address));
    if (found != m_servers.end())
    {
      removed = found->second;
      m_servers.erase(found);
    }
  }
  if (removed.isNull())
  {
    ZUNO_LOG_WARNING << "---> Can't remove IpAdapter:" << address << ". Not registered." << '\n';
    return;
  }
  // Current requests may complete; dropping the wrapper then aborts what is left.
  removed->server().stopAll(false);
  removed.reset();
  ZUNO_LOG_INFO << "---> IpAdapter:" << address << " removed" << '\n';
}

void HTTPServerFactory::requireManager() const
{
  if (m_clientConnectionManager.isNull())
  {
    throw Poco::BugcheckException("ClientConnectionManager is not available");
  }
}

void HTTPServerFactory::checkDefaultParameter()
{
  requireManager();
  if (m_parameter.maxThreads == 0)
  {
    m_parameter.maxThreads = static_cast<int>(m_clientConnectionManager->getMaxConnectionCountTotal());
  }
  if (m_parameter.keepAliveTimeout == 0)
  {
    m_parameter.keepAliveTimeout = 60;
  }
  if (m_parameter.address.empty())
  {
    m_parameter.address = "::1";
  }
}

}  // namespace Net
}  // namespace Zuno
