#pragma once

// The handle type of a generated proxy: names one offered instance on the bus that reported
// it. Copyable; a proxy is built from a copy.

#include <ara/com/types.h>

#include <memory>
#include <utility>

namespace ara::com::internal {

template <class Proxy>
class ServiceHandle final {
public:
    ServiceHandle(std::shared_ptr<LocalBus> bus, InstanceIdentifier instance)
        : bus_(std::move(bus)), instance_(std::move(instance)) {}

    const InstanceIdentifier& GetInstanceId() const noexcept { return instance_; }
    const std::shared_ptr<LocalBus>& bus() const noexcept { return bus_; }

    bool operator==(const ServiceHandle& other) const noexcept {
        return bus_ == other.bus_ && instance_ == other.instance_;
    }
    bool operator!=(const ServiceHandle& other) const noexcept { return !(*this == other); }
    bool operator<(const ServiceHandle& other) const noexcept { return instance_ < other.instance_; }

private:
    std::shared_ptr<LocalBus> bus_;
    InstanceIdentifier instance_;
};

}  // namespace ara::com::internal
