#pragma once

// Creates the provider of an offered service: the service type names its provider type and
// how one is made.

#include "TriggerNotificationModule/provider/IOvqLogger.h"

#include <cstdint>
#include <string>

namespace kpx::services::ovq::internal::datatypes {

/// Only the default thread model (0) exists.
enum ThreadModel : std::uint8_t { kDefaultThreadModel = 0 };

template <ThreadModel Model>
class ProviderFactory final {
public:
    /// A new provider of the service; an exception of the construction passes to the caller
    /// with nothing left behind.
    template <class Service>
    typename Service::ProviderType createServiceInstance(IOvqLogger& logger, const std::string& instanceSpecifier) {
        return Service::createProvider(logger, instanceSpecifier);
    }
};

}  // namespace kpx::services::ovq::internal::datatypes
