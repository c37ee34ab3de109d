#pragma once

#include <tq/ServiceEvents.h>
#include <tq/log/HasLogger.h>
#include <tq/net/Network.h>

#include <atomic>
#include <cstdint>

namespace tq {

/// Base of every service object: its own life cycle towards a service of the platform's
/// communication middleware. The status byte is numbered like ModuleStatus (0 created,
/// 1 initialized, 2 running, 3 stopped); derived classes set it, the base only returns it.
/// The byte is atomic: the life cycle and the platform's threads may meet on it.
class Service : public log::HasLogger {
public:
    virtual bool initialize() = 0;
    virtual bool reinitialize() = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual bool shutdown() = 0;
    virtual std::uint8_t getStatus() const { return status_; }
    /// 0 unless a derived class names its service.
    virtual std::uint16_t getServiceId() const { return 0; }
    /// All zero unless overridden.
    virtual net::IpAddress getServiceServerIpAddress() const { return net::IpAddress{}; }
    virtual net::Port getServiceServerPort() const { return 0; }

protected:
    std::atomic<std::uint8_t> status_{0};
};

}  // namespace tq
