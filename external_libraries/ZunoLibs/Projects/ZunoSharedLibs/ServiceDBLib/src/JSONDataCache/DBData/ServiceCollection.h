#pragma once

#include <map>
#include <string>

#include <Poco/SharedPtr.h>

namespace Zuno {
namespace DBData {

class Service;

/// Base of a service definition built in code: the services of one database by name, filled by
/// initialise. A database built over services() works on this very map, so the collection must
/// outlive it.
///
/// Threads: initialise before the database serves; afterwards the map belongs to the database's
/// data thread.
class ServiceCollection
{
public:
  using Services = std::map<std::string, Poco::SharedPtr<Service>>;

  ServiceCollection() = default;
  /// Clears the map; the services themselves live on while anybody still holds them.
  virtual ~ServiceCollection();
  ServiceCollection(const ServiceCollection&) = delete;
  ServiceCollection& operator=(const ServiceCollection&) = delete;

  /// Fills the map with the collection's services.
  virtual void initialise() = 0;

  Services& services() { return m_services; }
  const Services& services() const { return m_services; }

protected:
  Services m_services;
};

}  // namespace DBData
}  // namespace Zuno
