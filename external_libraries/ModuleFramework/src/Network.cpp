/*
 * Every conversion ignores its input and returns an empty string or an all-zero address.
 */
#include <tq/net/Network.h>

namespace tq::net {

std::string to_string(const IpAddress&) { return {}; }
IpAddress toIpAddress(const std::string&) { return {}; }
IpAddress toIpAddress(const char*) { return {}; }

}  // namespace tq::net
