#pragma once

// StartFindService and StopFindService of the generated proxies.

#include <ara/com/internal/LocalBus.h>
#include <ara/com/types.h>

#include <memory>
#include <utility>
#include <vector>

namespace ara::com::internal {

/// Searches the current bus for instances of Proxy's service; the handler gets the proxy's
/// handles on the find-service thread (see LocalBus::startFindService). The search runs until
/// StopFindService: dropping the handle does not end it.
template <class Proxy>
FindServiceHandle startFindService(FindServiceHandler<typename Proxy::HandleType> handler, InstanceIdentifier instance) {
    using Handle = typename Proxy::HandleType;
    return LocalBus::current()->startFindService(
        Proxy::kServiceName, instance,
        [handler = std::move(handler)](const std::shared_ptr<LocalBus>& bus, const std::vector<InstanceIdentifier>& found) {
            ServiceHandleContainer<Handle> handles;
            handles.reserve(found.size());
            for (const auto& foundInstance : found) {
                handles.emplace_back(bus, foundInstance);
            }
            handler(std::move(handles));
        });
}

/// Stops a search; after it returns the search's handler runs no more. A handle whose bus is
/// gone, or that names no running search, is ignored.
void stopFindService(const FindServiceHandle& handle);

}  // namespace ara::com::internal
