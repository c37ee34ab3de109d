// The TriggerNotification skeleton as the service interface defines it.

#include <kpx/services/triggernotification/TriggerNotificationSkeleton.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using kpx::services::triggernotification::skeleton::TriggerNotificationSkeleton;

// Expects each of the three resources to give Multicast, then Unicast groups 1, 10, 2 to 9: the
// order of the numbers as text, not as numbers.
TEST(TriggerNotificationSkeleton, RegistersItsEventsInTheOrderOfTheInterface) {
    std::vector<std::string> expected;
    for (const std::string resource : {"Notifications", "Parameters", "Watchdogs"}) {
        expected.push_back(resource + "Multicast");
        for (const int group : {1, 10, 2, 3, 4, 5, 6, 7, 8, 9}) {
            expected.push_back(resource + "Unicast" + std::to_string(group));
        }
    }
    EXPECT_EQ(expected, TriggerNotificationSkeleton::registeredEvents());
}

}  // namespace
