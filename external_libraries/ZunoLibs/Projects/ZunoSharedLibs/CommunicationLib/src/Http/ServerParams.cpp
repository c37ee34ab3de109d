/*
 * Defines the default time-outs (header 10 s, body 5 s, linger 1 s) and finds a request's body
 * time-out through its server's settings.
 */
#include "Http/ServerParams.h"

#include <Poco/Net/HTTPServerRequest.h>

namespace Zuno {
namespace Net {

const Poco::Timespan ServerParams::DEFAULT_HEADER_TIMEOUT(10, 0);
const Poco::Timespan ServerParams::DEFAULT_BODY_TIMEOUT(5, 0);
const Poco::Timespan ServerParams::DEFAULT_LINGER_TIMEOUT(1, 0);

ServerParams::ServerParams() = default;

ServerParams::~ServerParams() = default;

Poco::Timespan ServerParams::bodyTimeoutOf(const Poco::Net::HTTPServerRequest& request)
{
  // Server settings of any other type give the default.
  const auto* params = dynamic_cast<const ServerParams*>(&request.serverParams());
  return params != nullptr ? params->getBodyTimeout() : DEFAULT_BODY_TIMEOUT;
}

}  // namespace Net
}  // namespace Zuno
