#pragma once

#include <tq/Service.h>
#include <tq/net/Network.h>

namespace tq {

/// Base of a service offered by the process. Nothing offers one yet: every setter throws
/// std::runtime_error("<operation> not implemented").
class ServiceServer : public Service {
public:
    virtual void setServerPort(net::Port port);
    virtual void setRegistryAddress(net::IpAddress address, net::Port port);
    virtual void setRequestsTimeout(unsigned int milliseconds);
    virtual void setMaxParallelRequests(unsigned int count);
};

}  // namespace tq
