/*
 * Linux network-namespace helpers for tests: one checks that the process sees only the loopback
 * interface; the other moves the process into a fresh network namespace and brings its loopback
 * up. Without root, it first enters a new user namespace and maps the effective uid and gid to
 * root inside it, which allows the network unshare. enterOwnNetworkNamespace reports each failure
 * through its error text.
 */
#include "ServiceLib/testing/NetworkNamespace.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace Zuno {
namespace Service {
namespace testing {

namespace {

bool writeFile(const std::string& path, const std::string& text)
{
  std::ofstream file(path);
  file << text;
  // True only when writing and flushing both succeeded.
  return static_cast<bool>(file.flush());
}

std::string failure(const char* step)
{
  // Must be called right after the failing call, before anything else can change errno.
  return std::string(step) + ": " + std::strerror(errno);
}

}  // namespace

bool onlyLoopbackNetwork()
{
  struct if_nameindex* interfaces = if_nameindex();
  if (interfaces == nullptr)
  {
    return false;
  }
  bool onlyLoopback = true;
  // The list ends at an entry with index 0, so an empty list counts as loopback only.
  for (const struct if_nameindex* entry = interfaces; entry->if_index != 0; ++entry)
  {
    onlyLoopback = onlyLoopback && std::strcmp(entry->if_name, "lo") == 0;
  }
  if_freenameindex(interfaces);
  return onlyLoopback;
}

bool enterOwnNetworkNamespace(std::string& error)
{
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (uid == 0)
  {
    if (unshare(CLONE_NEWNET) != 0)
    {
      error = failure("unshare(CLONE_NEWNET)");
      return false;
    }
  }
  else
  {
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
    {
      error = failure("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
      return false;
    }
    // The kernel requires setgroups to be denied before an unprivileged process may write gid_map;
    // each map sends only the current id to 0.
    if (!writeFile("/proc/self/setgroups", "deny") ||
        !writeFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
        !writeFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
    {
      error = "cannot map the user into the new user namespace";
      return false;
    }
  }
  const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (control < 0)
  {
    error = failure("socket");
    return false;
  }
  struct ifreq request;
  std::memset(&request, 0, sizeof request);
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  // The flags are read first so that setting them only adds IFF_UP, since lo starts down in a new
  // namespace.
  bool up = ioctl(control, SIOCGIFFLAGS, &request) == 0;
  if (up)
  {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = ioctl(control, SIOCSIFFLAGS, &request) == 0;
  }
  if (!up)
  {
    error = failure("bringing lo up");
  }
  close(control);
  return up;
}

}  // namespace testing
}  // namespace Service
}  // namespace Zuno
