/*
 * Builds a TriggerNotification provider for one named instance: a skeleton that processes method
 * calls on a single event thread, the provider Impl sharing that skeleton, and the skeleton's link
 * back to the Impl.
 */
#include "TriggerNotificationModule/provider/TriggerNotification.h"

#include "TriggerNotificationModule/provider/SkeletonDelegate.h"

#include <memory>

namespace kpx::services::ovq::triggernotification {

TriggerNotification::ProviderType TriggerNotification::createProvider(internal::datatypes::IOvqLogger& logger,
                                                                      const std::string& instanceSpecifier) {
    // The instance specifier names the instance directly in this platform's configuration.
    auto skeleton = std::make_shared<provider::SkeletonDelegate>(ara::com::InstanceIdentifier(instanceSpecifier),
                                                                 ara::com::MethodCallProcessingMode::kEventSingleThread);
    // The Impl builds both caches on this same skeleton; the service is not offered until start().
    auto impl = std::make_shared<provider::TriggerNotificationProvider::Impl>(skeleton, logger);
    ProviderType created(impl);
    skeleton->setProvider(impl);
    return created;
}

}  // namespace kpx::services::ovq::triggernotification
