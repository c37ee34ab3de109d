#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <Poco/AutoPtr.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/SharedPtr.h>
#include <Poco/Timer.h>

#include "Http/ServerParams.h"
#include "ThreadSafety/Mutex.h"

namespace Poco {
class ThreadPool;
}

namespace OEMInterface {
class BindContext;
struct AddIPAdapterPayload;
struct RemoveIPAdapterPayload;
}  // namespace OEMInterface

namespace Zuno {
namespace Net {

class ClientConnectionManager;
class HTTPServer;
class ServerSocket;

/// Starts and owns the HTTP servers of one web-interface service: one server per listening
/// address, all on the service's port, sharing one worker pool, one request-handler factory and
/// the process-wide client connection manager. The first server listens on TQ_ZUNO_SERVER_IP;
/// further ones come and go as the host announces IPv6 adapters (unless localhostOnly).
///
/// Servers are keyed by the normalised text of their address, so one address written two ways
/// is one server.
///
/// Every connection is an HTTPServerConnection: each phase of a request is bounded by the
/// time-outs of the Parameter. Worker threads that a burst of connections started go back to
/// the pool's minimum a few seconds after the burst: a timer collects the idle ones.
///
/// Each server reaches the request-handler factory through a view of its own, cut off when the
/// server stops: stopping one server aborts only its own connections, and once a server is
/// stopped nothing of it holds the handler factory (and what that holds, such as a WebSocket
/// connection manager), even where Poco keeps parts of a stopped server alive.
///
/// A server's stop ends when Poco's threads have let go of the server (within a bound), so that
/// the worker pool never goes before a thread it handed the server has begun: Poco 1.11 would
/// keep that server for ever. The servers of one stop, of one factory or of several, stop
/// together within one deadline (StopDeadline), not one after another.
///
/// Threads: startup, shutdown, destruction and moves run on the service's owner thread; the two
/// adapter handlers run on the thread that raises the host event. m_mutex guards m_servers and
/// m_threadPool; servers are stopped, and waited for, and the adapter bindings released with it
/// not held (a binding's release waits for a running handler, which takes m_mutex). The bindings
/// are only touched by the owner thread. The collecting timer runs on Poco's default pool and
/// takes m_mutex to reach the pool; it is stopped, with m_mutex not held, before the pool goes.
class HTTPServerFactory
{
public:
  /// The settings of a factory; copied in at construction.
  struct Parameter
  {
    /// First part of the server name.
    std::string name = "UnnamedMicroService";
    /// Handed out by getServerParameters ("::1" when empty); the factory does not listen on it.
    std::string address;
    std::uint16_t port = 0;
    /// Keep-alive timeout in seconds; 0 becomes 60.
    std::uint32_t keepAliveTimeout = 0;
    /// True: no servers for the host's adapters.
    bool localhostOnly = false;
    int minThreads = 2;
    /// Largest worker pool and most connection threads per server; 0 becomes the manager's
    /// total connection limit.
    int maxThreads = 0;
    /// The request line and header fields of a request must come within this time.
    Poco::Timespan headerTimeout = ServerParams::DEFAULT_HEADER_TIMEOUT;
    /// A request body must come within this time once it is read.
    Poco::Timespan bodyTimeout = ServerParams::DEFAULT_BODY_TIMEOUT;
    /// How long a connection that closes after an answer reads and drops what still comes.
    Poco::Timespan lingerTimeout = ServerParams::DEFAULT_LINGER_TIMEOUT;

    /// Poco's server settings: name "name:port", keep-alive timeout, unlimited keep-alive
    /// requests, maxThreads, the three time-outs, worker threads idle after a few seconds; the
    /// rest Poco's defaults.
    ServerParams::Ptr createServerParameter() const;
  };

  /// When the stop of servers is over, one for all the servers of one stop (the factories of a
  /// service included): the requests being handled are cut at graceEnd, and the wait for Poco
  /// to let go of the stopped servers ends at end.
  struct StopDeadline
  {
    std::chrono::steady_clock::time_point graceEnd;
    std::chrono::steady_clock::time_point end;

    /// The deadline of a stop that begins now: HTTPServer::ABORT_GRACE, and as long for Poco as
    /// Poco itself waits for a pooled thread to end when its pool goes (10 s).
    static StopDeadline fromNow();
  };

  /// Takes the manager from the service locator or registers a new one there, completes the
  /// parameter and creates the worker pool.
  HTTPServerFactory(const Parameter& parameter, Poco::SharedPtr<Poco::Net::HTTPRequestHandlerFactory> requestHandlerFactory);
  /// A moved factory binds to the host's adapter events anew when the other one was bound.
  HTTPServerFactory(HTTPServerFactory&& other);
  HTTPServerFactory& operator=(HTTPServerFactory&& other);
  HTTPServerFactory(const HTTPServerFactory&) = delete;
  HTTPServerFactory& operator=(const HTTPServerFactory&) = delete;
  virtual ~HTTPServerFactory();

  /// Starts the server on TQ_ZUNO_SERVER_IP, marks the manager started and binds to the host's
  /// adapter events. False when the first server did not start, or (with it running) when no
  /// host dispatcher is there to bind to.
  virtual bool startup();
  /// Releases the bindings and stops every server within a deadline of its own; the factory can
  /// be started again.
  virtual bool shutdown();
  /// The same within the given deadline, shared with the other factories that stop with this one.
  bool shutdownBy(const StopDeadline& deadline);
  /// A new listening socket on address and port with backlog 64, owned by the caller; null
  /// (with the failure logged) when it cannot be created.
  virtual ServerSocket* createServerSocket(const std::string& address, std::uint16_t port);

  bool startHTTPServer();
  bool stopHTTPServer();
  bool stopHTTPServer(const StopDeadline& deadline);
  /// Starts a server on the address unless one serves it already (false, nothing logged).
  bool startNewServer(const std::string& address) QEV_EXCLUDES(m_mutex);

  /// The host's adapter events: an IPv6 adapter gets a server, a removed one loses it.
  void addHTTPServerSocket(OEMInterface::AddIPAdapterPayload& payload) QEV_EXCLUDES(m_mutex);
  void removeHTTPServerSocket(OEMInterface::RemoveIPAdapterPayload& payload) QEV_EXCLUDES(m_mutex);

  void checkDefaultParameter();

  const std::string& getServerName() const { return m_serverName; }
  const Parameter& getServerParameters() const { return m_parameter; }

private:
  class HandlerLink;
  class ServerHandlers;

  /// Owns one running server and the link of its own view of the request handlers. Its stop, in
  /// three steps that the servers of one stop take together: the server stops and tells its
  /// connections; the requests being handled are cut at the grace's end; the server is
  /// released, the link cut, and the wrapper waits, until the deadline's end, for Poco to let go
  /// of the view. A wrapper that goes unstopped stops on a deadline of its own.
  class ServerWrapper
  {
  public:
    ServerWrapper(const Poco::SharedPtr<HTTPServer>& server, std::shared_ptr<HandlerLink> link);
    ~ServerWrapper();
    HTTPServer& server() { return *m_server; }

    void beginStop();
    void abortRequestsBy(std::chrono::steady_clock::time_point graceEnd);
    void releaseBy(std::chrono::steady_clock::time_point end);

  private:
    Poco::SharedPtr<HTTPServer> m_server;
    std::shared_ptr<HandlerLink> m_link;
  };
  using ServerTable = std::map<std::string, Poco::SharedPtr<ServerWrapper>>;

  HTTPServerFactory();

  bool startNewServerLocked(const std::string& address) QEV_REQUIRES(m_mutex);
  /// Poco::BugcheckException without a manager (only a moved-from factory has none).
  void requireManager() const;
  bool bindAdapterEvents();
  void releaseAdapterBindings();
  /// Takes every server out of the table; they stop when the returned table goes.
  ServerTable takeServers() QEV_EXCLUDES(m_mutex);
  /// The timer's call: lets the pool end the worker threads idle for long.
  void collectIdleThreads(Poco::Timer& timer) QEV_EXCLUDES(m_mutex);
  void startCollecting();

  Poco::SharedPtr<ClientConnectionManager> m_clientConnectionManager;
  Parameter m_parameter;
  std::string m_serverName;
  Poco::SharedPtr<Poco::Net::HTTPRequestHandlerFactory> m_requestHandlerFactory;
  ServerTable m_servers QEV_GUARDED_BY(m_mutex);
  std::unique_ptr<Poco::ThreadPool> m_threadPool QEV_GUARDED_BY(m_mutex);
  qev::Mutex m_mutex;
  Poco::AutoPtr<OEMInterface::BindContext> m_addAdapterBinding;
  Poco::AutoPtr<OEMInterface::BindContext> m_removeAdapterBinding;
  Poco::Timer m_collector;
};

}  // namespace Net
}  // namespace Zuno
