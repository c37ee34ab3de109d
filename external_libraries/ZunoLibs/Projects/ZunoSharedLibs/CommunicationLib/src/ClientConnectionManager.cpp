/*
 * Keeps the client connection records, keyed by address text, and a count of records per host
 * address, both under one mutex. Admission, removal, update and lookup all work against these two
 * maps. A lookup completes a record's client kind and id by a synchronous call through the OEM
 * dispatcher from the service locator. That call is made with the mutex released, and its answer
 * is written back afterwards. An atomic copy of the table size serves the lock-free limit test,
 * while addConnection enforces the limit under the lock.
 */
#include "ClientConnectionManager.h"

#include <cstring>
#include <vector>

#include <Poco/Exception.h>

#include "ApplicationServices/ApplicationServices.h"
#include "Logging/Log.h"
#include "OEMInterface/OEMDispatcher.h"

namespace Zuno {
namespace Net {

namespace {

// Shared by the debug lines of removeConnection and updateClientData.
const char* const NO_RECORD = "No connection information found.";

// The trace line of each client kind the host may report, by its value.
const char* const CLIENT_TYPE_LINES[] = {
  "ClientConnectionManager.requestClientData: Client is unknown",
  "ClientConnectionManager.requestClientData: Client is internal",
  "ClientConnectionManager.requestClientData: Client is an internal superuser",
  "ClientConnectionManager.requestClientData: Client is a ProxyApp",
  "ClientConnectionManager.requestClientData: Client is a ContainerApp",
  "ClientConnectionManager.requestClientData: Client is SystemExternal",
};

// Throws rather than returning null, so both request functions fail the same way when there is no
// dispatcher.
Poco::SharedPtr<OEMInterface::OEMDispatcher> dispatcherOrThrow()
{
  Poco::SharedPtr<OEMInterface::OEMDispatcher> dispatcher = ApplicationServices::getService<OEMInterface::OEMDispatcher>();
  if (dispatcher.isNull())
  {
    throw Poco::NotFoundException("No Access to OEM Dispatcher");
  }
  return dispatcher;
}

// The input record of both client requests; clientHost must outlive it.
Zuno_Ifc_PortTuple_t portTuple(std::uint16_t clientPort, const std::string& clientHost, std::uint16_t serverPort)
{
  Zuno_Ifc_PortTuple_t tuple;
  tuple.serverPort = serverPort;
  tuple.clientPort = clientPort;
  tuple.clientAddress = clientHost.c_str();
  return tuple;
}

}  // namespace

ClientConnectionManager::ConnectionLimits::ConnectionLimits() : maxConnectionCountTotal(200), maxConnectionCountPerPeer(64)
{
}

ClientConnectionManager::ClientConnectionManager() : ClientConnectionManager(ConnectionLimits())
{
}

ClientConnectionManager::ClientConnectionManager(const ConnectionLimits& limits)
  : m_maxConnectionCountTotal(limits.maxConnectionCountTotal), m_maxConnectionCountPerPeer(limits.maxConnectionCountPerPeer)
{
}

ClientConnectionManager::~ClientConnectionManager()
{
  qev::MutexLock lock(m_mutex);
  m_connections.clear();
}

bool ClientConnectionManager::isReadyForConnections() const
{
  // Nothing in this class sets the flag back to 1, so once started it stays ready.
  return m_serverNotStarted.load() == 0;
}

void ClientConnectionManager::notifyServerHasBeenStarted()
{
  m_serverNotStarted.store(0);
}

bool ClientConnectionManager::isMaxConnectionCountReached() const
{
  // Reads the atomic copy without the lock, so the answer may already be stale. With the default
  // limit of 200, it turns true at the 200th record.
  return m_connectionCount.load() >= m_maxConnectionCountTotal;
}

bool ClientConnectionManager::addConnection(const ClientConnectionInformation& information)
{
  ZUNO_LOG_TRACE << "ClientConnectionManager::addConnection" << '\n';
  // The key holds host and port, while the host text holds the address alone. Two sockets from one
  // machine therefore get two records but share one per-host count.
  const std::string key = information.address.toString();
  const std::string host = information.address.host().toString();
  enum class Outcome { Admitted, TotalLimit, PeerLimit } outcome = Outcome::Admitted;
  {
    qev::MutexLock lock(m_mutex);
    // The record is inserted first and undone on refusal, so the table size already includes it.
    // For example, with a limit of 200 and 200 records, the 201st gives size 201 > 200 and is
    // erased. A duplicate address fails to insert: the first record, the counts and the Admitted
    // outcome stay unchanged.
    const auto inserted = m_connections.emplace(key, information);
    if (inserted.second)
    {
      const auto found = m_connectionsPerHost.find(host);
      // This is the host's count before the new record. With a per-peer limit of 64 and 64 already
      // counted, the 65th connection is refused.
      const std::uint32_t ofHost = found != m_connectionsPerHost.end() ? found->second : 0;
      // The total is tested first, so a connection that breaks both limits is reported as the
      // total limit.
      if (m_connections.size() > m_maxConnectionCountTotal)
      {
        outcome = Outcome::TotalLimit;
      }
      else if (ofHost >= m_maxConnectionCountPerPeer)
      {
        outcome = Outcome::PeerLimit;
      }
      if (outcome == Outcome::Admitted)
      {
        ++m_connectionsPerHost[host];
      }
      else
      {
        m_connections.erase(inserted.first);
      }
      // Stored after any erase, so lock-free readers never see a refused record counted.
      m_connectionCount.store(m_connections.size());
    }
  }
  // The warning is logged only after the lock has been released.
  switch (outcome)
  {
  case Outcome::TotalLimit:
    ZUNO_LOG_WARNING << "ClientConnectionManager.addClient: reached maximum number of total connections" << '\n';
    return false;
  case Outcome::PeerLimit:
    ZUNO_LOG_WARNING << "ClientConnectionManager.addClient: reached maximum number of connections of " << host << '\n';
    return false;
  case Outcome::Admitted:
    break;
  }
  return true;
}

void ClientConnectionManager::removeConnection(const Poco::Net::SocketAddress& address)
{
  ZUNO_LOG_TRACE << "ClientConnectionManager::removeConnection" << '\n';
  const std::string key = address.toString();
  bool removed = false;
  {
    qev::MutexLock lock(m_mutex);
    // The per-host count drops only when a record was really erased. A host entry is removed at 0,
    // so the map holds only hosts that have records.
    removed = m_connections.erase(key) != 0;
    if (removed)
    {
      const auto ofHost = m_connectionsPerHost.find(address.host().toString());
      if (ofHost != m_connectionsPerHost.end() && --ofHost->second == 0)
      {
        m_connectionsPerHost.erase(ofHost);
      }
    }
    m_connectionCount.store(m_connections.size());
  }
  if (!removed)
  {
    ZUNO_LOG_DEBUG << NO_RECORD << '\n';
  }
}

bool ClientConnectionManager::updateClientData(const ClientConnectionInformation& information)
{
  ZUNO_LOG_TRACE << "ClientConnectionManager::updateClientData" << '\n';
  const std::string key = information.address.toString();
  enum class Outcome { NoRecord, Updated, SwidConflict } outcome = Outcome::NoRecord;
  {
    qev::MutexLock lock(m_mutex);
    const auto found = m_connections.find(key);
    if (found != m_connections.end())
    {
      // The whole record is replaced, kind and id included. A caller that passes zeros there
      // resets them, and the next getClientInfo asks the host again.
      if (found->second.swid.empty() || found->second.swid == information.swid)
      {
        found->second = information;
        outcome = Outcome::Updated;
      }
      else
      {
        outcome = Outcome::SwidConflict;
      }
    }
  }
  switch (outcome)
  {
  case Outcome::NoRecord:
    ZUNO_LOG_DEBUG << NO_RECORD << '\n';
    return false;
  case Outcome::SwidConflict:
    ZUNO_LOG_ERROR << "Unable to overwrite SWID! Deny update of connection info for " << key << '\n';
    return false;
  case Outcome::Updated:
    break;
  }
  return true;
}

bool ClientConnectionManager::getClientInfo(const Poco::Net::SocketAddress& address, ClientConnectionInformation& out) const
{
  ZUNO_LOG_TRACE << "ClientConnectionManager::getClientInfo" << '\n';
  const std::string key = address.toString();
  ClientConnectionInformation record;
  {
    qev::MutexLock lock(m_mutex);
    const auto found = m_connections.find(key);
    if (found == m_connections.end())
    {
      // The lock is released before logging, as everywhere in this class.
      lock.unlock();
      ZUNO_LOG_ERROR << "ClientConnectionManager.getClientInfo: client connection not found" << '\n';
      return false;
    }
    record = found->second;
  }

  // Either field at 0 triggers the query. A host that answers id 0 is therefore asked on every
  // call.
  if (record.clientType == Unknown || record.clientId == 0)
  {
    // The host is asked with no lock held: a slow host then delays only this caller, and a
    // host callback may use the manager itself.
    const Zuno_Ifc_ClientData_t data =
      requestClientData(record.address.port(), record.address.host().toString(), record.serverPort);
    record.clientType = data.clientType;
    record.clientId = data.clientId;
    record.clientIdText = std::to_string(data.clientId);
    {
      qev::MutexLock lock(m_mutex);
      const auto found = m_connections.find(key);
      // The record may have been removed while the host was asked. The caller then still gets the
      // host's answer with the earlier copy. Otherwise it gets the stored record, including any
      // software id set meanwhile.
      if (found != m_connections.end())
      {
        found->second.clientType = record.clientType;
        found->second.clientId = record.clientId;
        found->second.clientIdText = record.clientIdText;
        record = found->second;
      }
    }
    ZUNO_LOG_INFO << "ClientConnectionManager.getClientInfo: Received client info - " << key << " - id "
                  << record.clientIdText << ", type " << record.clientType << ", srv port " << record.serverPort << '\n';
  }
  else
  {
    ZUNO_LOG_TRACE << "Client info: " << key << " - id " << record.clientIdText << ", type " << record.clientType
                   << ", srv port " << record.serverPort << '\n';
  }
  out = record;
  return true;
}

Zuno_Ifc_ClientData_t ClientConnectionManager::requestClientData(std::uint16_t clientPort, const std::string& clientHost,
                                                                 std::uint16_t serverPort)
{
  Poco::SharedPtr<OEMInterface::OEMDispatcher> dispatcher = dispatcherOrThrow();
  const Zuno_Ifc_PortTuple_t input = portTuple(clientPort, clientHost, serverPort);
  Zuno_Ifc_ClientData_t output;
  // These presets are what the caller receives when the dispatcher leaves the output untouched.
  output.clientType = SystemExternal;
  output.clientId = 0;
  dispatcher->callSyncRequestGetClientType(&input, &output);
  // This also bounds the index into CLIENT_TYPE_LINES, whose six entries cover kinds 0 to 5. The
  // field is unsigned, so there is no negative case.
  if (output.clientType > SystemExternal)
  {
    ZUNO_LOG_DEBUG << "ClientConnectionManager.requestClientData: unhandled client type" << '\n';
    throw Poco::InvalidArgumentException("unhandled client type");
  }
  ZUNO_LOG_TRACE << CLIENT_TYPE_LINES[output.clientType] << '\n';
  return output;
}

std::string ClientConnectionManager::requestClientDeviceIdentification(std::uint16_t clientPort,
                                                                       const std::string& clientHost,
                                                                       std::uint16_t serverPort)
{
  Poco::SharedPtr<OEMInterface::OEMDispatcher> dispatcher = dispatcherOrThrow();
  const Zuno_Ifc_PortTuple_t input = portTuple(clientPort, clientHost, serverPort);
  constexpr std::uint32_t bufferSize = 1024;
  // The buffer is zero-filled, so a host that writes nothing yields an empty string.
  std::vector<char> buffer(bufferSize, '\0');
  Zuno_Ifc_ClientDeviceIdent_t output;
  output.bufferSize = bufferSize;
  output.buffer = buffer.data();
  dispatcher->callSyncRequestGetClientDeviceIdentification(&input, &output);
  // A host that fills the buffer to its end leaves no terminating zero.
  return std::string(buffer.data(), ::strnlen(buffer.data(), buffer.size()));
}

}  // namespace Net
}  // namespace Zuno
