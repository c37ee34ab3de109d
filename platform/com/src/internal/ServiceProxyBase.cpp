/*
 * Binds a proxy to a bus, service and instance, and reports each construction to the bus, which
 * may throw an injected fault.
 */
#include <ara/com/internal/ServiceProxyBase.h>

#include <ara/com/internal/FindService.h>
#include <ara/com/internal/LocalBus.h>

#include <utility>

namespace ara::com::internal {

ServiceProxyBase::ServiceProxyBase(std::shared_ptr<LocalBus> bus, std::string service, InstanceIdentifier instance)
    : binding_{std::move(bus), std::move(service), std::move(instance)} {
    // Throws from the constructor when the service is unknown or a proxy fault is set for it.
    binding_.bus->constructProxy(binding_.service);
}

ServiceProxyBase::~ServiceProxyBase() = default;

void stopFindService(const FindServiceHandle& handle) {
    // Does nothing when the handle yields no bus.
    if (auto bus = handle.bus()) {
        bus->stopFindService(handle.searchId());
    }
}

}  // namespace ara::com::internal
