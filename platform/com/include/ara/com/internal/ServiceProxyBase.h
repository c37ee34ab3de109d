#pragma once

// Base of every generated proxy: binds the proxy to one service instance on a bus. Building
// it may throw (a fault a test set for the service); destroying it waits for nothing.

#include <ara/com/types.h>

#include <memory>
#include <string>

namespace ara::com::internal {

/// What a proxy's fields need to find their channels.
struct ProxyBinding {
    std::shared_ptr<LocalBus> bus;
    std::string service;
    InstanceIdentifier instance;
};

class ServiceProxyBase {
public:
    virtual ~ServiceProxyBase();
    ServiceProxyBase(const ServiceProxyBase&) = delete;
    ServiceProxyBase& operator=(const ServiceProxyBase&) = delete;

protected:
    ServiceProxyBase(std::shared_ptr<LocalBus> bus, std::string service, InstanceIdentifier instance);

    const ProxyBinding& binding() const noexcept { return binding_; }

private:
    ProxyBinding binding_;
};

}  // namespace ara::com::internal
