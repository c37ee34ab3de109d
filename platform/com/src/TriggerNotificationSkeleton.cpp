/*
 * Expands the event table three times, each with its own TN_RESOURCE: into the constructor's
 * member initialisers, into the list of event names, and into one group lookup per resource. For
 * each resource, each expansion yields its Multicast event followed by one unicast event per group
 * that TN_UNICAST_GROUPS lists. All three expansions walk the one table, so the names list follows
 * the order in which the constructor initialises the events.
 */
#include <kpx/services/triggernotification/TriggerNotificationSkeleton.h>

namespace kpx::services::triggernotification::skeleton {

// Each piece starts with a comma so it can follow the SkeletonBase initialiser; the event's name
// is joined from literals, so a resource foo in group 3 gets the name "fooUnicast3".
#define TN_UNICAST_INIT(resource, payload, group) , resource##Unicast##group(*this, #resource "Unicast" #group)
#define TN_RESOURCE(resource, payload) \
    , resource##Multicast(*this, #resource "Multicast") TN_UNICAST_GROUPS(TN_UNICAST_INIT, resource, payload)

TriggerNotificationSkeleton::TriggerNotificationSkeleton(ara::com::InstanceIdentifier instance,
                                                         ara::com::MethodCallProcessingMode mode)
    : SkeletonBase(kServiceName, std::move(instance), mode)
#include <kpx/services/triggernotification/TriggerNotificationEvents.def>
{
}
#undef TN_UNICAST_INIT

// The offer ends here, while the events still exist; the base destructor would only run after they
// are destroyed.
TriggerNotificationSkeleton::~TriggerNotificationSkeleton() { StopOfferService(); }

#define TN_UNICAST_NAME(resource, payload, group) , #resource "Unicast" #group
#define TN_RESOURCE(resource, payload) \
    , #resource "Multicast" TN_UNICAST_GROUPS(TN_UNICAST_NAME, resource, payload)
// The list is built once, on the first call, and the same vector is returned every time after
// that.
const std::vector<std::string>& TriggerNotificationSkeleton::registeredEvents() {
    // The leading entry only lets every resource's part begin with a comma.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all{""
#include <kpx/services/triggernotification/TriggerNotificationEvents.def>
        };
        // Dropping the placeholder makes the first name the first resource's Multicast event.
        all.erase(all.begin());
        return all;
    }();
    return names;
}
#undef TN_UNICAST_NAME

// A group that TN_UNICAST_GROUPS does not list matches no case, so control leaves the switch and
// the lookup returns null.
#define TN_UNICAST_CASE(resource, payload, group) \
    case group:                                   \
        return &resource##Unicast##group;
#define TN_RESOURCE(resource, payload)                                                                       \
    TriggerNotificationSkeleton::Event<datatypes::payload>* TriggerNotificationSkeleton::resource##UnicastOfGroup( \
        std::uint8_t group) {                                                                                \
        switch (group) { TN_UNICAST_GROUPS(TN_UNICAST_CASE, resource, payload) }                             \
        return nullptr;                                                                                      \
    }
#include <kpx/services/triggernotification/TriggerNotificationEvents.def>
#undef TN_UNICAST_CASE

}  // namespace kpx::services::triggernotification::skeleton
