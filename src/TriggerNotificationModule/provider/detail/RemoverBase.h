#pragma once

// Removes one or more elements of a cache: the base of both resources' removers. Keeps a
// plain pointer to its cache, which it must not outlive. Movable, not copyable.

#include "TriggerNotificationModule/provider/OperationStatus.h"
#include "TriggerNotificationModule/provider/detail/ElementCache.h"
#include "TriggerNotificationModule/provider/detail/HandleError.h"

#include <memory>
#include <vector>

namespace kpx::services::ovq::triggernotification::provider::detail {

template <class Traits>
class RemoverBase {
public:
    using UUID = internal::datatypes::UUID;

    struct Impl {
        ElementCache<Traits>* cache;
        std::vector<UUID> keys;
    };

    RemoverBase(ElementCache<Traits>& cache, std::vector<UUID> keys)
        : impl_(std::make_unique<Impl>(Impl{&cache, std::move(keys)})) {}
    RemoverBase(RemoverBase&&) noexcept = default;
    RemoverBase& operator=(RemoverBase&&) noexcept = default;
    virtual ~RemoverBase() = default;

    const std::vector<UUID>& keys() const { return checkedImpl(impl_).keys; }

    /// Removes the stored elements of the keys; throws "OVQ runtime_error: empty operation"
    /// for an empty key list.
    internal::datatypes::OperationStatus apply() {
        auto& self = checkedImpl(impl_);
        return self.cache->removeElements(self.keys);
    }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kpx::services::ovq::triggernotification::provider::detail
