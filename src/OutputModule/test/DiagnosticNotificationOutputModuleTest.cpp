// The diagnostic-notification output module: which of the core's reports it takes, and the
// three lists it keeps of them.

#include "CoreModule/Channel.h"
#include "CoreModule/Notification.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationNotifications.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationOutputModuleImpl.h"

#include <ara/log/LogCapture.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

namespace {

using qev::Notification;
using qev::dino::DiagnosticNotificationNotifications;

enum Lists : unsigned { ACTIVE = 1, FILTERED = 2, HISTORY = 4 };

Notification shown(unsigned id, unsigned priority, unsigned lists) {
    Notification notification;
    notification.setId(id);
    notification.setName("n" + std::to_string(id));
    notification.setPriority(priority);
    notification.setIsActiveNotification((lists & ACTIVE) != 0);
    notification.setIsFilteredNotification((lists & FILTERED) != 0);
    notification.setIsHistoryNotification((lists & HISTORY) != 0);
    return notification;
}

// The ids of one list, in list order.
std::vector<unsigned> ids(const DiagnosticNotificationNotifications& store, std::int32_t list) {
    std::vector<unsigned> result;
    for (const auto& notification : store.getLists()[static_cast<std::size_t>(list)].notifications) {
        result.push_back(notification.getId());
    }
    return result;
}

TEST(DiagnosticNotificationNotifications, StartsWithThreeEmptyListsInTheOrderOfTheirIds) {
    const DiagnosticNotificationNotifications store;
    ASSERT_EQ(3u, store.getLists().size());
    for (std::int32_t list = 0; list < 3; ++list) {
        EXPECT_EQ(list, store.getLists()[static_cast<std::size_t>(list)].listId);
        EXPECT_TRUE(store.getLists()[static_cast<std::size_t>(list)].notifications.empty());
    }
}

TEST(DiagnosticNotificationNotifications, ListsAreOrderedByPriorityWithTheLatestOfEqualPriorityFirst) {
    DiagnosticNotificationNotifications store;
    EXPECT_TRUE(store.addActivatedNotification(shown(0xA001, 20, ACTIVE | FILTERED)));
    EXPECT_TRUE(store.addActivatedNotification(shown(0xA002, 5, ACTIVE)));
    EXPECT_TRUE(store.addActivatedNotification(shown(0xA003, 20, ACTIVE | FILTERED)));
    EXPECT_TRUE(store.addActivatedNotification(shown(0xA004, 30, FILTERED)));

    EXPECT_EQ((std::vector<unsigned>{0xA002, 0xA003, 0xA001}),
              ids(store, DiagnosticNotificationNotifications::ACTIVE_LIST));
    EXPECT_EQ((std::vector<unsigned>{0xA003, 0xA001, 0xA004}),
              ids(store, DiagnosticNotificationNotifications::FILTERED_LIST));
    EXPECT_TRUE(ids(store, DiagnosticNotificationNotifications::HISTORY_LIST).empty());
}

TEST(DiagnosticNotificationNotifications, SameIdShownAgainReplacesItsEntryAtItsCurrentPriority) {
    DiagnosticNotificationNotifications store;
    store.addActivatedNotification(shown(0xA001, 10, ACTIVE));
    store.addActivatedNotification(shown(0xA002, 20, ACTIVE));
    auto again = shown(0xA001, 30, ACTIVE);

    store.addActivatedNotification(again);

    EXPECT_EQ((std::vector<unsigned>{0xA002, 0xA001}), ids(store, DiagnosticNotificationNotifications::ACTIVE_LIST));
    EXPECT_EQ(again.getUuid(), store.getLists()[0].notifications.back().getUuid());
}

TEST(DiagnosticNotificationNotifications, HistoryHoldsTheLatestAndOnlyItsOwnDeletionEmptiesIt) {
    DiagnosticNotificationNotifications store;
    const auto first = shown(0xA001, 10, ACTIVE | HISTORY);
    const auto second = shown(0xA002, 10, HISTORY);
    store.addActivatedNotification(first);
    store.addActivatedNotification(second);
    EXPECT_EQ((std::vector<unsigned>{0xA002}), ids(store, DiagnosticNotificationNotifications::HISTORY_LIST));

    EXPECT_TRUE(store.deleteNotification(first.getUuid()));
    EXPECT_TRUE(ids(store, DiagnosticNotificationNotifications::ACTIVE_LIST).empty());
    EXPECT_EQ((std::vector<unsigned>{0xA002}), ids(store, DiagnosticNotificationNotifications::HISTORY_LIST));

    EXPECT_TRUE(store.deleteNotification(second.getUuid()));
    EXPECT_TRUE(ids(store, DiagnosticNotificationNotifications::HISTORY_LIST).empty());
    EXPECT_FALSE(store.deleteNotification(second.getUuid()));
}

TEST(DiagnosticNotificationNotifications, NotificationOfNoListChangesNothing) {
    DiagnosticNotificationNotifications store;
    EXPECT_FALSE(store.addActivatedNotification(shown(0xA001, 10, 0)));
    for (const auto& list : store.getLists()) {
        EXPECT_TRUE(list.notifications.empty());
    }
}

class DiagnosticNotificationOutputModuleTest : public ::testing::Test {
protected:
    DiagnosticNotificationOutputModuleTest() {
        dino->setLogger(tq::testing::makeLogger("DINO"));
        dino->setTransactionIdGenerator(std::make_shared<tq::TransactionIdGenerator>());
        EXPECT_TRUE(dino->initialize());
        EXPECT_TRUE(dino->start());
    }
    ~DiagnosticNotificationOutputModuleTest() override { dino->stop(); }

    static std::shared_ptr<qev::Channel> channel(std::shared_ptr<Notification> shows) {
        auto result = std::make_shared<qev::Channel>();
        result->setActiveNotification(std::move(shows));
        return result;
    }

    ara::log::LogCapture capture;
    std::shared_ptr<qev::dino::DiagnosticNotificationOutputModuleImpl> dino =
        std::make_shared<qev::dino::DiagnosticNotificationOutputModuleImpl>();
};

TEST_F(DiagnosticNotificationOutputModuleTest, TheFirstChannelShowingANotificationEntersItIntoTheLists) {
    auto notification = std::make_shared<Notification>(shown(0xA05A, 5, ACTIVE | HISTORY));
    auto other = std::make_shared<Notification>(shown(0xA011, 4, ACTIVE));

    EXPECT_EQ(3u,
              dino->activeNotificationChanged(3, {channel(nullptr), channel(notification), channel(other)}).getValue());
    EXPECT_EQ(4u, dino->activeNotificationChanged(4, {channel(nullptr)}).getValue());
    dino->notificationDeleted(5, "unknown-uuid", nullptr);
    ASSERT_TRUE(capture.waitFor([](const ara::log::LogRecord& r) {
        return r.context == "DINO" && r.text.rfind("Process Message(type=NOTIFICATION_DELETED id=5", 0) == 0;
    }));
    ASSERT_TRUE(dino->stop());

    EXPECT_TRUE(capture.contains(
        "Process Message(type=ACTIVE_NOTIFICATION_CHANGED id=3 activeNotification=(uuid=" + notification->getUuid() +
        " name=n41050 id=0xA05A priority=5 isValid=0 isVehicleStatus=0))"));
    EXPECT_TRUE(
        capture.contains("Process Message(type=NOTIFICATION_DELETED id=5 notificationUuid=unknown-uuid "
                         "vehicleStatusNotifications=null)"));
    for (const auto& text : capture.texts("DINO")) {
        // The message queued under id 4 must not exist (a uuid may well contain "id=4").
        EXPECT_EQ(std::string::npos, text.find(" id=4 ")) << text;
        EXPECT_EQ(std::string::npos, text.find(" id=4)")) << text;
        EXPECT_EQ(std::string::npos, text.find("Cannot process")) << text;
    }
    EXPECT_EQ((std::vector<unsigned>{0xA05A}), ids(dino->getDiagnosticNotification(), 0));
    EXPECT_EQ((std::vector<unsigned>{0xA05A}), ids(dino->getDiagnosticNotification(), 2));
}

TEST_F(DiagnosticNotificationOutputModuleTest, DeletionTakesTheNotificationOutOfEveryList) {
    auto notification = std::make_shared<Notification>(shown(0xA05A, 5, ACTIVE | FILTERED | HISTORY));
    dino->activeNotificationChanged(1, {channel(notification)});
    dino->notificationDeleted(2, notification->getUuid(), nullptr);
    ASSERT_TRUE(capture.waitFor([](const ara::log::LogRecord& r) {
        return r.text.rfind("Process Message(type=NOTIFICATION_DELETED id=2", 0) == 0;
    }));
    ASSERT_TRUE(dino->stop());

    for (const auto& list : dino->getDiagnosticNotification().getLists()) {
        EXPECT_TRUE(list.notifications.empty());
    }
}

TEST_F(DiagnosticNotificationOutputModuleTest, OtherReportsAreNotItsConcern) {
    auto notification = std::make_shared<Notification>();
    EXPECT_EQ(6u, dino->notificationCreated(6, notification, nullptr).getValue());
    EXPECT_EQ(7u, dino->notificationUpdated(7, notification).getValue());
    EXPECT_EQ(8u, dino->provideService(8).getValue());
    dino->notificationDeleted(9, "u", nullptr);
    ASSERT_TRUE(capture.waitFor([](const ara::log::LogRecord& r) {
        return r.text.rfind("Process Message(type=NOTIFICATION_DELETED id=9", 0) == 0;
    }));
    ASSERT_TRUE(dino->stop());
    std::size_t processed = 0;
    for (const auto& text : capture.texts("DINO")) {
        processed += text.rfind("Process Message(type=", 0) == 0 && text.find("type=STOP") == std::string::npos;
    }
    EXPECT_EQ(1u, processed);
}

}  // namespace
