#include "Util/SimpleErrorHandler.h"

#include <cerrno>

#include <Poco/Net/NetException.h>

#include "Logging/Log.h"

namespace Zuno {
namespace Util {

namespace {
// A connection its peer has reset before the server was done with it: Poco reports what the
// server then does on it as "Socket is not connected" (ENOTCONN) rather than as a reset.
bool isLeftByItsPeer(const Poco::Exception& exception)
{
  return dynamic_cast<const Poco::Net::NetException*>(&exception) != nullptr && exception.code() == ENOTCONN;
}
}  // namespace

void SimpleErrorHandler::exception(const Poco::Exception& exception)
{
  if (dynamic_cast<const Poco::Net::ConnectionResetException*>(&exception) != nullptr)
  {
    ZUNO_LOG_DEBUG << "ConnectionResetException: " << exception.displayText() << '\n';
  }
  else if (isLeftByItsPeer(exception))
  {
    ZUNO_LOG_DEBUG << "Connection left by its peer: " << exception.displayText() << '\n';
  }
  else if (dynamic_cast<const Poco::Net::ConnectionRefusedException*>(&exception) != nullptr)
  {
    ZUNO_LOG_DEBUG << "ConnectionRefusedException: " << exception.displayText() << '\n';
  }
  else
  {
    ZUNO_LOG_ERROR << "SimpleErrorHandler caught " << exception.displayText() << '\n';
    Poco::ErrorHandler::exception(exception);
  }
}

}  // namespace Util
}  // namespace Zuno
