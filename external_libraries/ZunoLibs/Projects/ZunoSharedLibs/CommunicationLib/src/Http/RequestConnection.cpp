#include "Http/RequestConnection.h"

#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerSession.h>

namespace Zuno {
namespace Net {

Poco::Net::SocketImpl* RequestConnection::socketOf(Poco::Net::HTTPServerRequest& request)
{
  auto* served = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&request);
  if (served == nullptr || !served->session().connected())
  {
    return nullptr;
  }
  return served->socket().impl();
}

const Poco::Exception* RequestConnection::failureOf(Poco::Net::HTTPServerRequest& request)
{
  auto* served = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&request);
  return served != nullptr ? served->session().networkException() : nullptr;
}

}  // namespace Net
}  // namespace Zuno
