#pragma once

// Stand-in of the generated proxy of the platform's DiagnosticDataDistribution service: find
// service, the field dataValuesHash (change notification only) and the method
// getDiagnosticDataValues.

#include <kpx/services/diagnosticdatadistribution/datatypes.h>
#include <kpx/services/diagnosticdatadistribution/internal/DiagnosticDataDistributionBus.h>

#include <ara/com/internal/FieldBinding.h>
#include <ara/com/types.h>
#include <ara/core/future.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kpx::services::diagnosticdatadistribution::proxy {

/// Names one offered instance on the bus that reported it.
class DiagnosticDataDistributionHandle final {
public:
    DiagnosticDataDistributionHandle(std::shared_ptr<internal::DiagnosticDataDistributionBus> bus,
                                     ara::com::InstanceIdentifier instance)
        : bus_(std::move(bus)), instance_(std::move(instance)) {}

    const ara::com::InstanceIdentifier& GetInstanceId() const noexcept { return instance_; }
    const std::shared_ptr<internal::DiagnosticDataDistributionBus>& bus() const noexcept { return bus_; }

private:
    std::shared_ptr<internal::DiagnosticDataDistributionBus> bus_;
    ara::com::InstanceIdentifier instance_;
};

/// Names one running search, to stop it.
class DiagnosticDataDistributionFindHandle final {
public:
    DiagnosticDataDistributionFindHandle(std::uint64_t searchId,
                                         std::weak_ptr<internal::DiagnosticDataDistributionBus> bus)
        : searchId_(searchId), bus_(std::move(bus)) {}

    std::uint64_t searchId() const noexcept { return searchId_; }
    std::shared_ptr<internal::DiagnosticDataDistributionBus> bus() const noexcept { return bus_.lock(); }

private:
    std::uint64_t searchId_;
    std::weak_ptr<internal::DiagnosticDataDistributionBus> bus_;
};

namespace fields {

/// The field dataValuesHash. Threads: the proxy's user calls every operation, one thread at a
/// time; the receive handler runs on the platform thread, never inside Subscribe.
class DataValuesHash final {
public:
    using SampleType = datatypes::DT_dataValuesHash;

    explicit DataValuesHash(std::shared_ptr<internal::DiagnosticDataDistributionBus> bus);
    ~DataValuesHash();
    DataValuesHash(const DataValuesHash&) = delete;
    DataValuesHash& operator=(const DataValuesHash&) = delete;

    ara::com::SubscriptionState GetSubscriptionState() const { return binding_->state(); }
    void SetReceiveHandler(ara::com::EventReceiveHandler handler) { binding_->setReceiveHandler(std::move(handler)); }
    void UnsetReceiveHandler() { binding_->unsetReceiveHandler(); }
    void Subscribe(std::size_t maxSampleCount) { bus_->subscribe(binding_, maxSampleCount); }
    void Unsubscribe() { bus_->unsubscribe(binding_); }
    /// Takes the samples that arrived since the last Update into the cache, replacing it; false
    /// (cache unchanged) when none arrived.
    bool Update();
    /// The cache, oldest first.
    std::vector<ara::com::SamplePtr<const SampleType>> GetCachedSamples() const { return cache_; }

private:
    std::shared_ptr<internal::DiagnosticDataDistributionBus> bus_;
    std::shared_ptr<ara::com::internal::FieldBinding> binding_;
    std::vector<ara::com::SamplePtr<const SampleType>> cache_;
};

}  // namespace fields

namespace methods {

class GetDiagnosticDataValues final {
public:
    using Output = GetDiagnosticDataValuesOutput;

    explicit GetDiagnosticDataValues(std::shared_ptr<internal::DiagnosticDataDistributionBus> bus)
        : bus_(std::move(bus)) {}

    /// The answer comes on the platform thread, or a failure the service reports.
    ara::core::Future<Output> operator()(std::uint32_t argument, const datatypes::DT_ListOfIds& ids) {
        return bus_->call(argument, ids);
    }

private:
    std::shared_ptr<internal::DiagnosticDataDistributionBus> bus_;
};

}  // namespace methods

class DiagnosticDataDistributionProxy final {
public:
    using HandleType = DiagnosticDataDistributionHandle;

    /// The handler gets the matching handles on the platform thread, at once and at every
    /// change, until StopFindService.
    static DiagnosticDataDistributionFindHandle StartFindService(
        ara::com::FindServiceHandler<HandleType> handler, ara::com::InstanceIdentifier instance);
    static void StopFindService(const DiagnosticDataDistributionFindHandle& handle);

    explicit DiagnosticDataDistributionProxy(const HandleType& handle)
        : dataValuesHash(handle.bus()), getDiagnosticDataValues(handle.bus()) {}

    fields::DataValuesHash dataValuesHash;
    methods::GetDiagnosticDataValues getDiagnosticDataValues;
};

}  // namespace kpx::services::diagnosticdatadistribution::proxy
