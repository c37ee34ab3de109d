#pragma once

#include <functional>
#include <vector>

#include "MicroServiceInfo.h"
#include "ServiceRegistrationHelper.h"

namespace Zuno {
namespace JSONDataCache {
class JSONDataCache;
}
namespace Util {
class MessageSync;
}

namespace Service {

/// Registers every service of one service database at the local service registry and writes
/// the registry id of each back into the database as the service's own id, so that the
/// service's web interface lists it under the same id. The records are remembered by the base
/// and removed again with unregisterServices.
///
/// Registering a service again replaces its earlier registration (it is removed first), so
/// that an application that registers again after the registry lost an entry leaves no
/// duplicates. A registration that fails part-way leaves no entry at the registry.
///
/// An application that watches the registry with an SRServiceMonitor and registers again from
/// its serviceEntryGone event removes its listeners (or destroys the monitor) before it calls
/// unregisterServices at shutdown, so that no registration runs after the removal.
///
/// Threads: no lock; calls must not overlap. They block on the caller's thread for the
/// registry exchanges; the database is read and written only on its data thread (directly
/// when the caller is that thread, else through a data message it waits for).
class ZunoServiceRegistryRegistration : public ServiceRegistrationHelper
{
public:
  /// dataThread serves the database's data messages and outlives this object.
  explicit ZunoServiceRegistryRegistration(Util::MessageSync& dataThread);

  /// The database whose services are registered; it outlives this object.
  void setCache(JSONDataCache::JSONDataCache& cache);

  /// Appends a record of each service of the database (its name, port, description, its own
  /// UUID as "id", no "uri", its versions, privileges and categories), in name order.
  bool getServiceListImpl(std::vector<MicroServiceInfo>& records) const;
  /// Registers the records (their services' earlier registrations removed first), writes each
  /// registry id back into the database and remembers the records. False for an empty list.
  bool registerServicesImpl(std::vector<MicroServiceInfo>& records);
  /// The database (set, or else the JSONDataCache of the service locator), listed and
  /// registered.
  bool registerServicesImpl();

private:
  /// Runs the work on the data thread and waits for it; an exception of the work is raised
  /// here. False when the data thread did not run it.
  bool onDataThread(const std::function<void()>& work) const;

  Util::MessageSync& m_dataThread;
  JSONDataCache::JSONDataCache* m_dataCache = nullptr;
};

}  // namespace Service
}  // namespace Zuno
