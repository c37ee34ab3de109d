/*
 * Implements the client side of DiagnosticDataDistribution. The dataValuesHash field moves samples
 * that arrived on its binding into the proxy's cache. The find-service calls start and stop a
 * search on the process's current distribution bus. The search callback holds that bus only
 * weakly, so once the bus is gone the callback does nothing. Each found instance becomes a handle
 * that shares the bus.
 */
#include <kpx/services/diagnosticdatadistribution/DiagnosticDataDistributionProxy.h>

#include <utility>

namespace kpx::services::diagnosticdatadistribution::proxy {

namespace fields {

DataValuesHash::DataValuesHash(std::shared_ptr<internal::DiagnosticDataDistributionBus> bus)
    : bus_(std::move(bus)), binding_(std::make_shared<ara::com::internal::FieldBinding>()) {}

DataValuesHash::~DataValuesHash() { bus_->detach(binding_); }

bool DataValuesHash::Update() {
    auto arrived = binding_->takeIncoming();
    if (arrived.empty()) {
        return false;
    }
    // The cache is replaced only when something arrived. An Update with nothing new returns false
    // and keeps the earlier samples; two arrived samples leave exactly those two cached.
    cache_.clear();
    for (auto& sample : arrived) {
        cache_.push_back(std::static_pointer_cast<const SampleType>(std::move(sample)));
    }
    return true;
}

}  // namespace fields

DiagnosticDataDistributionFindHandle DiagnosticDataDistributionProxy::StartFindService(
    ara::com::FindServiceHandler<HandleType> handler, ara::com::InstanceIdentifier instance) {
    auto bus = internal::DiagnosticDataDistributionBus::current();
    std::weak_ptr<internal::DiagnosticDataDistributionBus> weakBus = bus;
    const auto id = bus->startFindService(
        instance, [weakBus, handler = std::move(handler)](std::vector<ara::com::InstanceIdentifier> found) {
            // The lock fails once the bus has been destroyed, and then the handler is not called.
            auto owner = weakBus.lock();
            if (!owner) {
                return;
            }
            ara::com::ServiceHandleContainer<HandleType> handles;
            for (auto& foundInstance : found) {
                handles.emplace_back(owner, std::move(foundInstance));
            }
            handler(std::move(handles));
        });
    return DiagnosticDataDistributionFindHandle(id, bus);
}

void DiagnosticDataDistributionProxy::StopFindService(const DiagnosticDataDistributionFindHandle& handle) {
    // A handle whose bus is already gone stops nothing.
    if (auto bus = handle.bus()) {
        bus->stopFindService(handle.searchId());
    }
}

}  // namespace kpx::services::diagnosticdatadistribution::proxy
