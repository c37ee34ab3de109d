/*
 * Opens a TCP connection to the registry's fixed loopback address and port, and reports failure as
 * an empty pointer plus a log line instead of an exception.
 */
#include "ServiceRegistryConnection.h"

#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Net/StreamSocket.h>

#include "Logging/Log.h"

namespace Zuno {

const std::string ServiceRegistryConnection::ADDRESS = "::1";

Poco::SharedPtr<Poco::Net::StreamSocket> ServiceRegistryConnection::connect()
{
  const Poco::Net::SocketAddress address(ADDRESS, PORT);
  ZUNO_LOG_DEBUG << "Connecting to ServiceRegistry: " << address.toString() << '\n';
  try
  {
    // The shared pointer takes ownership of the new socket; a connect that fails throws before any
    // pointer exists.
    return new Poco::Net::StreamSocket(address);
  }
  catch (const Poco::Net::NetException& exception)
  {
    // A NetException is a Poco::Exception, so this handler must stay above the general one to log
    // refused connections as warnings.
    ZUNO_LOG_WARNING << "caught exception in " << "connect" << ": " << exception.what() << '\n';
  }
  catch (const Poco::Exception& exception)
  {
    ZUNO_LOG_ERROR << "caught exception in " << "connect" << ": " << exception.what() << '\n';
  }
  return Poco::SharedPtr<Poco::Net::StreamSocket>();
}

}  // namespace Zuno
