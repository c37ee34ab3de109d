#pragma once

// Skeleton of the offered TriggerNotification service (service id 0x6059): its 45 methods,
// which an implementation overrides, and its 33 events, generated from the method and event
// tables beside this header. See ara::com::internal::SkeletonBase for offer, withdrawal and
// the threads the methods run on.

#include <ara/com/internal/SkeletonBase.h>
#include <ara/com/internal/SkeletonEvent.h>
#include <ara/core/future.h>
#include <kpx/services/triggernotification/TriggerNotificationDatatypes.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kpx::services::triggernotification::skeleton {

/// What every method answers: its answer, then an ExtParams.
template <class Answer>
struct MethodOutput {
    Answer answer{};
    datatypes::ExtParams extParams;
};

class TriggerNotificationSkeleton : public ara::com::internal::SkeletonBase {
public:
    static constexpr const char* kServiceName = "TriggerNotification";
    static constexpr std::uint16_t kServiceId = 0x6059;

    template <class Sample>
    using Event = ara::com::internal::SkeletonEvent<Sample>;

    TriggerNotificationSkeleton(ara::com::InstanceIdentifier instance, ara::com::MethodCallProcessingMode mode);
    ~TriggerNotificationSkeleton() override;

    // The methods run on the method threads; a method may answer later through a promise it
    // hands on.
#define TN_METHOD(name, answer, parameters, arguments) \
    virtual ara::core::Future<MethodOutput<answer>> name parameters = 0;
    using Key = datatypes::Key;
    using ExtParams = datatypes::ExtParams;
    using CreateResponse = datatypes::CreateResponse;
    using notificationsResponse = datatypes::notificationsResponse;
    using parametersResponse = datatypes::parametersResponse;
    using watchdogsResponse = datatypes::watchdogsResponse;
    using TriggerNotificationResponse = datatypes::TriggerNotificationResponse;
    using TriggerNotificationSubscriptionResponse = datatypes::TriggerNotificationSubscriptionResponse;
    using NotificationsCreate = datatypes::NotificationsCreate;
    using NotificationsSet = datatypes::NotificationsSet;
    using NotificationsUndefine = datatypes::NotificationsUndefine;
    using ParametersCreate = datatypes::ParametersCreate;
    using ParametersSet = datatypes::ParametersSet;
    using ParametersUndefine = datatypes::ParametersUndefine;
    using WatchdogsCreate = datatypes::WatchdogsCreate;
    using WatchdogsSet = datatypes::WatchdogsSet;
    using WatchdogsUndefine = datatypes::WatchdogsUndefine;
#include <kpx/services/triggernotification/TriggerNotificationMethods.def>

    // The events.
#define TN_UNICAST_EVENT(resource, payload, group) Event<datatypes::payload> resource##Unicast##group;
#define TN_RESOURCE(resource, payload) \
    Event<datatypes::payload> resource##Multicast; \
    TN_UNICAST_GROUPS(TN_UNICAST_EVENT, resource, payload)
#include <kpx/services/triggernotification/TriggerNotificationEvents.def>
#undef TN_UNICAST_EVENT

    /// The names of the 33 events in the order the skeleton registers them (the interface's).
    static const std::vector<std::string>& registeredEvents();

    /// The unicast event of event group 1 to 10 of a resource; null for another group.
#define TN_RESOURCE(resource, payload) Event<datatypes::payload>* resource##UnicastOfGroup(std::uint8_t group);
#include <kpx/services/triggernotification/TriggerNotificationEvents.def>
};

}  // namespace kpx::services::triggernotification::skeleton
