#pragma once

#include <JSONDataCache/DBData/ServiceCollection.h>

#include <Poco/SharedPtr.h>

namespace Zuno {
namespace DBData {

/// The web-interface service "Veldran" 1.2.0 as a service collection: the service record, its
/// five resources with their element types, attributes, constraints and access rules, and the
/// schema texts it publishes, all built from the rows of VeldranDefinition.
///
/// Threads: as its base; createVeldran from any thread.
class VeldranCollection : public ServiceCollection
{
public:
  VeldranCollection() = default;
  ~VeldranCollection() override;

  /// A new definition: every call builds new objects with new UUIDs.
  static Poco::SharedPtr<Service> createVeldran();

  /// The map then holds exactly one entry, "Veldran", newly built.
  void initialise() override;
};

}  // namespace DBData
}  // namespace Zuno
