#pragma once
// A network of the test's own: the local service registry listens on [::1]:80, which tests may
// only use in a network namespace that they make themselves, never on the host's network.

#include <string>

namespace Zuno {
namespace Service {
namespace testing {

/// True when the loopback interface is the only network interface (a namespace of our own).
bool onlyLoopbackNetwork();

/// Moves the calling thread (and the threads it starts afterwards) into a new network namespace
/// with the loopback interface up, as "unshare -n" and "ip link set lo up" do; without root, in
/// a new user namespace that maps the caller to root. Call it before any other thread starts.
/// False with the reason in error when it could not be done.
bool enterOwnNetworkNamespace(std::string& error);

}  // namespace testing
}  // namespace Service
}  // namespace Zuno
