// The simulation channel as a client of the offered DiagnosticNotification service: reading the
// field `notifications` and following its changes.

#include <ara/com/internal/LocalBus.h>
#include <ara/com/simulation/SimulationProtocol.h>
#include <ara/com/testing/RecordingSink.h>
#include <kpx/services/diagnosticnotification/DiagnosticNotificationSkeleton.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using ara::com::simulation::SimulationProtocol;
using ara::com::testing::RecordingSink;
using kpx::services::diagnosticnotification::datatypes::DT_DiagnosticNotification_notifications_listId;
using kpx::services::diagnosticnotification::datatypes::DT_notifications;
using kpx::services::diagnosticnotification::datatypes::DT_notifications_struct;
using kpx::services::diagnosticnotification::skeleton::DiagnosticNotificationSkeleton;
using Lines = std::vector<std::string>;

// The reply form of lists({}, {}): a list without ids has no notificationIds key.
const std::string EMPTY_LISTS = R"([{"listId":0},{"listId":1},{"listId":2}])";
// The reply form of lists({42576, -1}, {42576}); list 1 stays empty.
const std::string SHOWN = R"([{"listId":0,"notificationIds":[42576,-1]},{"listId":1},{"listId":2,"notificationIds":[42576]}])";

// Builds lists 0, 1 and 2, with list 1 always empty; an empty id vector leaves notificationIds
// unset.
DT_notifications lists(std::vector<std::int32_t> active, std::vector<std::int32_t> history) {
    const auto list = [](std::uint32_t id, std::vector<std::int32_t> ids) {
        DT_notifications_struct entry;
        entry.listId = static_cast<DT_DiagnosticNotification_notifications_listId>(id);
        if (!ids.empty()) {
            entry.notificationIds = std::move(ids);
        }
        return entry;
    };
    return {list(0, std::move(active)), list(1, {}), list(2, std::move(history))};
}

std::unique_ptr<DiagnosticNotificationSkeleton> offeredService() {
    auto service = std::make_unique<DiagnosticNotificationSkeleton>(
        ara::com::InstanceIdentifier("DiagnosticNotification_ProvidedSomeipServiceInstance"),
        ara::com::MethodCallProcessingMode::kEvent);
    // The field gets its value before the service is offered.
    service->notifications.Update(lists({}, {}));
    service->OfferService();
    return service;
}

class DiagnosticNotificationCommandsTest : public ::testing::Test {
protected:
    std::string reply(const std::string& line) { return ara::com::testing::replyOnConnection(protocol, sink, line); }

    SimulationProtocol protocol{ara::com::internal::LocalBus::current()};
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

TEST_F(DiagnosticNotificationCommandsTest, TheFieldIsReadThroughItsGetterWhileOffered) {
    // Before any skeleton is offered, the read fails with an error reply.
    EXPECT_EQ(R"({"v":1,"ok":false,"error":"DiagnosticNotification is not offered"})",
              reply(R"({"cmd":"notifications"})"));
    auto service = offeredService();
    EXPECT_EQ(R"({"v":1,"ok":true,"result":{"lists":)" + EMPTY_LISTS + "}}", reply(R"({"cmd":"notifications"})"));
    // Each read reflects the latest Update.
    service->notifications.Update(lists({42576, -1}, {42576}));
    EXPECT_EQ(R"({"v":1,"ok":true,"result":{"lists":)" + SHOWN + "}}", reply(R"({"cmd":"notifications"})"));
    service->notifications.Update(lists({}, {}));
    // Reading does not subscribe, so the Update above sends the sink nothing.
    EXPECT_TRUE(sink->lines().empty()) << "a read follows nothing";
}

TEST_F(DiagnosticNotificationCommandsTest, AFollowerGetsTheValueAndThenEveryChangeUntilItsConnectionEnds) {
    auto service = offeredService();
    const std::string following = R"({"v":1,"ok":true,"result":{"lists":)" + EMPTY_LISTS + "}}";
    EXPECT_EQ(following, reply(R"({"cmd":"followNotifications"})"));
    // A second follow replies again but does not double the events: the two Updates below give one
    // line each.
    EXPECT_EQ(following, reply(R"({"cmd":"followNotifications"})")) << "following again";
    service->notifications.Update(lists({42576, -1}, {42576}));
    service->notifications.Update(lists({}, {}));
    // The sink holds both replies followed by both change events, in order.
    EXPECT_EQ((Lines{following, following, R"({"v":1,"event":"notifications","lists":)" + SHOWN + "}",
                     R"({"v":1,"event":"notifications","lists":)" + EMPTY_LISTS + "}"}),
              sink->lines());
    // Closing ends following: the further Update adds no line.
    sink->close();
    service->notifications.Update(lists({1}, {}));
    EXPECT_EQ(4u, sink->lines().size());

    // A service made anew (as after a reinitialisation) is followed in its own right.
    service.reset();
    service = offeredService();
    sink = std::make_shared<RecordingSink>();
    reply(R"({"cmd":"followNotifications"})");
    service->notifications.Update(lists({7}, {}));
    EXPECT_EQ(2u, sink->lines().size());
    // Without a connection, following is refused with an error reply.
    EXPECT_EQ(R"({"v":1,"ok":false,"error":"command followNotifications needs a connection of its own"})",
              protocol.handle(R"({"cmd":"followNotifications"})"));
}

}  // namespace
