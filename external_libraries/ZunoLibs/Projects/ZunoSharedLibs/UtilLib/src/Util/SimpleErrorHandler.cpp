#include "Util/SimpleErrorHandler.h"

#include <Poco/Net/NetException.h>

#include "Logging/Log.h"

namespace Zuno {
namespace Util {

void SimpleErrorHandler::exception(const Poco::Exception& exception)
{
  if (dynamic_cast<const Poco::Net::ConnectionResetException*>(&exception) != nullptr)
  {
    ZUNO_LOG_DEBUG << "ConnectionResetException: " << exception.displayText() << '\n';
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
