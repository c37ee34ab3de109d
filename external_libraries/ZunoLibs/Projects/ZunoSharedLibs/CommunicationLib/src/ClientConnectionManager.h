#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include <Poco/Net/SocketAddress.h>

#include "ClientConnectionInformation.h"
#include "OEMInterface/OEMHostRecords.h"
#include "ThreadSafety/Mutex.h"

namespace Zuno {
namespace Net {

/// The process-wide register of the client connections of every web-interface server: admits
/// connections only after a server started, only up to the total limit and, per client host
/// address (loopback included), only up to the per-peer limit, so that one client cannot take
/// every connection; keeps one record per client address (server port, client kind and id from
/// the host, software id).
///
/// Shared through the service locator under its own type; created by the first HTTP server
/// factory or service start-up that finds none.
///
/// Threads: the accept threads of all servers admit, connection and WebSocket threads read,
/// complete and remove records, the service start-up marks it started. m_mutex guards the
/// table and the count of records per host address; it is never held while the host is asked
/// or a line is logged. The ready flag and the
/// record count are atomic, so the admission tests read them without the lock; the limit
/// itself is enforced by addConnection under the lock.
class ClientConnectionManager
{
public:
  struct ConnectionLimits
  {
    /// The default limits: 200 connections, 64 of them from one host address.
    ConnectionLimits();
    /// Most client connections registered at one time, over all servers.
    std::uint32_t maxConnectionCountTotal;
    /// Most client connections of one host address (any port) at one time.
    std::uint32_t maxConnectionCountPerPeer;
  };

  /// With the default limits.
  ClientConnectionManager();
  explicit ClientConnectionManager(const ConnectionLimits& limits);
  virtual ~ClientConnectionManager();

  ClientConnectionManager(const ClientConnectionManager&) = delete;
  ClientConnectionManager& operator=(const ClientConnectionManager&) = delete;

  /// False until the first server has started; then true for the life of the manager.
  bool isReadyForConnections() const;
  void notifyServerHasBeenStarted();

  std::uint32_t getMaxConnectionCountTotal() const { return m_maxConnectionCountTotal; }
  std::uint32_t getMaxConnectionCountPerPeer() const { return m_maxConnectionCountPerPeer; }
  bool isMaxConnectionCountReached() const;

  /// Registers a copy of the record under its address text. True also when that address is
  /// registered already (the first record stays); false, with a warning, when the table would
  /// exceed the total limit or the records of the address's host the per-peer limit.
  bool addConnection(const ClientConnectionInformation& information) QEV_EXCLUDES(m_mutex);

  void removeConnection(const Poco::Net::SocketAddress& address) QEV_EXCLUDES(m_mutex);

  /// Overwrites the whole record of the address while its stored software id is empty or equal
  /// to the given one; false when there is no record or the software id would change.
  bool updateClientData(const ClientConnectionInformation& information) QEV_EXCLUDES(m_mutex);

  /// Copies the record of the address into out; false when there is none. A record whose kind
  /// or id is still 0 is completed by asking the host first (on every call while the host
  /// answers id 0). Throws what requestClientData throws.
  bool getClientInfo(const Poco::Net::SocketAddress& address, ClientConnectionInformation& out) const
    QEV_EXCLUDES(m_mutex);

  /// Asks the host for the kind and id of a client; without a host callback the answer is kind
  /// SystemExternal and id 0. Poco::NotFoundException "No Access to OEM Dispatcher" without a
  /// dispatcher in the service locator, Poco::InvalidArgumentException "unhandled client type"
  /// for a kind above 5.
  static Zuno_Ifc_ClientData_t requestClientData(std::uint16_t clientPort, const std::string& clientHost,
                                                 std::uint16_t serverPort);

  /// Asks the host for the device identification of a client; empty without a host callback.
  static std::string requestClientDeviceIdentification(std::uint16_t clientPort, const std::string& clientHost,
                                                       std::uint16_t serverPort);

private:
  std::atomic<std::uint32_t> m_serverNotStarted{1};
  const std::uint32_t m_maxConnectionCountTotal;
  const std::uint32_t m_maxConnectionCountPerPeer;
  mutable qev::Mutex m_mutex;
  mutable std::map<std::string, ClientConnectionInformation> m_connections QEV_GUARDED_BY(m_mutex);
  /// Records per host address text.
  std::map<std::string, std::uint32_t> m_connectionsPerHost QEV_GUARDED_BY(m_mutex);
  std::atomic<std::size_t> m_connectionCount{0};
};

}  // namespace Net
}  // namespace Zuno
