/*
 * Reaches a request's connection by casting it to Poco's HTTPServerRequestImpl; a request of
 * another type gets null, or, for its body, the request's own stream.
 */
#include "Http/RequestConnection.h"

#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerSession.h>

#include "Http/ConnectionSession.h"

namespace Zuno {
namespace Net {

Poco::Net::SocketImpl* RequestConnection::socketOf(Poco::Net::HTTPServerRequest& request)
{
  auto* served = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&request);
  // A session no longer connected counts as having no socket.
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

std::istream& RequestConnection::bodyOf(Poco::Net::HTTPServerRequest& request)
{
  auto* served = dynamic_cast<Poco::Net::HTTPServerRequestImpl*>(&request);
  // Only a ConnectionSession can offer the strict chunked reader; without one, or without a
  // chunked body, the request's own stream serves.
  auto* session = served != nullptr ? dynamic_cast<ConnectionSession*>(&served->session()) : nullptr;
  std::istream* chunked = session != nullptr ? session->chunkedBody() : nullptr;
  return chunked != nullptr ? *chunked : request.stream();
}

}  // namespace Net
}  // namespace Zuno
