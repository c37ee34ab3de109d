#pragma once

#include <functional>
#include <string>
#include <vector>

#include "MicroServiceInfo.h"

namespace Zuno {
namespace Data {
class ServiceBase;
}

namespace Service {

/// Registers services at the local service registry and remembers the records of the entries
/// it made (with their registry ids), so that it can remove exactly those later.
///
/// Threads: no lock. Every call blocks on the caller's thread for its registry exchanges; the
/// owner must not let calls overlap.
class ServiceRegistrationHelper
{
public:
  /// On success the service carries the registry id and its record is remembered. A failure
  /// after the registry took the entry removes it again.
  bool registerService(Data::ServiceBase& service);
  /// Removes the first remembered entry of that name and port, if any.
  void unregisterService(const std::string& name, unsigned short port);
  /// Tries to remove every remembered entry; afterwards only those whose removal failed are
  /// remembered (an entry the registry no longer has counts as removed).
  void unregisterServices();

  const std::vector<MicroServiceInfo>& registeredServices() const { return m_registeredServices; }

protected:
  /// Removes the entry of the record; true when it is gone from the registry (so it is no
  /// longer to be remembered).
  static bool removeRegistration(const MicroServiceInfo& record);
  /// Removes the remembered entries of the names; those whose removal failed stay remembered.
  void forgetRegistrations(const std::vector<std::string>& names);

  std::vector<MicroServiceInfo> m_registeredServices;

private:
  /// Tries to remove the selected entries; keeps the others and those it could not remove.
  void removeRemembered(const std::function<bool(const MicroServiceInfo&)>& selected);
};

}  // namespace Service
}  // namespace Zuno
