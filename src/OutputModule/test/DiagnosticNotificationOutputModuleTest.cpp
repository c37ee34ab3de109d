// The diagnostic-notification output module: which of the core's reports it takes, the three
// lists it keeps of them, and how it publishes them through its DiagnosticNotification service.

#include "CoreModule/Channel.h"
#include "CoreModule/Notification.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationNotifications.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationOutputModuleImpl.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationServiceFactoryImpl.h"
#include "OutputModule/DiagnosticNotification/DiagnosticNotificationServiceImpl.h"
#include "OutputModule/test/NotificationsFieldClient.h"

#include <ara/log/LogCapture.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

namespace {

using qev::Notification;
using qev::dino::DiagnosticNotificationNotifications;
using qev::dino::testing::NotificationsFieldClient;

// Bit flags for the lists a notification belongs to, combined with |; ACTIVE | HISTORY is 5.
enum Lists : unsigned { ACTIVE = 1, FILTERED = 2, HISTORY = 4 };

// The name is "n" plus the id in decimal, so 0xA05A gets "n41050", as the log check further down
// expects.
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
    // A list's position in getLists is its list id, which the first test checks for all three
    // lists.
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

    // Lower priority numbers come first, so 5 comes before 20. Of the two entries at 20, 0xA003,
    // added later, comes before 0xA001. 0xA004 at 30 belongs only to the filtered list and ends
    // it.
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

    // Showing 0xA001 again at 30 replaces its entry at 10 instead of adding a second one. It moves
    // behind 0xA002 at 20, and the uuid check confirms that the stored copy is the new one.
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
    // History keeps a single entry, so the later 0xA002 displaces 0xA001.
    EXPECT_EQ((std::vector<unsigned>{0xA002}), ids(store, DiagnosticNotificationNotifications::HISTORY_LIST));

    // Deleting 0xA001, which history no longer holds, empties the active list and leaves history
    // untouched.
    EXPECT_TRUE(store.deleteNotification(first.getUuid()));
    EXPECT_TRUE(ids(store, DiagnosticNotificationNotifications::ACTIVE_LIST).empty());
    EXPECT_EQ((std::vector<unsigned>{0xA002}), ids(store, DiagnosticNotificationNotifications::HISTORY_LIST));

    EXPECT_TRUE(store.deleteNotification(second.getUuid()));
    EXPECT_TRUE(ids(store, DiagnosticNotificationNotifications::HISTORY_LIST).empty());
    // A uuid that is already deleted reports no change.
    EXPECT_FALSE(store.deleteNotification(second.getUuid()));
}

TEST(DiagnosticNotificationNotifications, NotificationOfNoListChangesNothing) {
    DiagnosticNotificationNotifications store;
    // A notification marked for no list is refused with false.
    EXPECT_FALSE(store.addActivatedNotification(shown(0xA001, 10, 0)));
    for (const auto& list : store.getLists()) {
        EXPECT_TRUE(list.notifications.empty());
    }
}

// The published form: always three structures in the order of their list ids, ids in list
// order as signed 32 bits, and no ids at all (not an empty sequence) for an empty list.
TEST(DiagnosticNotificationServiceImpl, PublishesThreeListsInOrderWithTheIdsOfEmptyListsAbsent) {
    DiagnosticNotificationNotifications store;
    EXPECT_EQ(NotificationsFieldClient::lists({}, {}, {}),
              qev::dino::DiagnosticNotificationServiceImpl::mapToExternal(store));
    auto external = qev::dino::DiagnosticNotificationServiceImpl::mapToExternal(store);
    ASSERT_EQ(3u, external.size());
    // An empty list publishes no ids at all, not an empty sequence.
    EXPECT_FALSE(external[0].notificationIds.has_value());

    store.addActivatedNotification(shown(0xA002, 20, FILTERED));
    store.addActivatedNotification(shown(0xA001, 10, FILTERED | HISTORY));
    // Reinterpreted as signed 32 bits, 0xFFFFFFFF publishes as -1. At priority 30 it ends the
    // filtered list behind 0xA001 at 10 and 0xA002 at 20.
    store.addActivatedNotification(shown(0xFFFFFFFF, 30, FILTERED));
    EXPECT_EQ(NotificationsFieldClient::lists({}, {0xA001, 0xA002, -1}, {0xA001}),
              qev::dino::DiagnosticNotificationServiceImpl::mapToExternal(store));
}

// Every operation of the service's life cycle in a status it does not belong to is refused
// and changes nothing; the offer follows start and stop.
TEST(DiagnosticNotificationServiceImpl, LifeCycleStepsInTheWrongStatusAreRefused) {
    qev::dino::DiagnosticNotificationServiceFactoryImpl factory;
    const auto service = factory.createDiagnosticNotificationService();
    ASSERT_NE(nullptr, service);
    NotificationsFieldClient client;
    using Step = bool (qev::dino::DiagnosticNotificationService::*)();
    // Each step is called through a member pointer, so every row pairs an operation with its
    // expected result, its status afterwards, and whether the client sees an offer.
    struct Case {
        Step step;
        bool accepted;
        std::uint8_t status;
        bool offered;
    };
    // Without a logger, every step is refused and the status stays 0.
    const Case steps[] = {
        {&qev::dino::DiagnosticNotificationService::initialize, false, 0, false},  // no logger yet
        {&qev::dino::DiagnosticNotificationService::start, false, 0, false},
        {&qev::dino::DiagnosticNotificationService::shutdown, false, 0, false},
    };
    for (const auto& c : steps) {
        EXPECT_EQ(c.accepted, ((*service).*c.step)());
        EXPECT_EQ(c.status, service->getStatus());
        EXPECT_EQ(c.offered, client.offered());
    }
    service->setLogger(tq::testing::makeLogger("DINO"));
    // Read from the table: initialize moves 0 to 1, start moves 1 or 3 to 2, stop moves 2 to 3,
    // reinitialize moves 3 to 1, and shutdown moves 1 to 0. The client sees an offer only in
    // status 2.
    const Case afterLogger[] = {
        {&qev::dino::DiagnosticNotificationService::initialize, true, 1, false},
        {&qev::dino::DiagnosticNotificationService::initialize, false, 1, false},
        {&qev::dino::DiagnosticNotificationService::stop, false, 1, false},
        {&qev::dino::DiagnosticNotificationService::reinitialize, false, 1, false},
        {&qev::dino::DiagnosticNotificationService::start, true, 2, true},
        {&qev::dino::DiagnosticNotificationService::start, false, 2, true},
        {&qev::dino::DiagnosticNotificationService::shutdown, false, 2, true},
        {&qev::dino::DiagnosticNotificationService::reinitialize, false, 2, true},
        {&qev::dino::DiagnosticNotificationService::stop, true, 3, false},
        {&qev::dino::DiagnosticNotificationService::stop, false, 3, false},
        {&qev::dino::DiagnosticNotificationService::start, true, 2, true},
        {&qev::dino::DiagnosticNotificationService::stop, true, 3, false},
        {&qev::dino::DiagnosticNotificationService::reinitialize, true, 1, false},
        {&qev::dino::DiagnosticNotificationService::shutdown, true, 0, false},
        {&qev::dino::DiagnosticNotificationService::initialize, true, 1, false},
    };
    for (std::size_t i = 0; i < std::size(afterLogger); ++i) {
        const auto& c = afterLogger[i];
        // The step index in the failure message points at the failing row.
        EXPECT_EQ(c.accepted, ((*service).*c.step)()) << "step " << i;
        EXPECT_EQ(c.status, service->getStatus()) << "step " << i;
        EXPECT_EQ(c.offered, client.offered()) << "step " << i;
    }
}

// A second service cannot offer the instance that another one offers: its start fails, and
// says why.
TEST(DiagnosticNotificationServiceImpl, StartFailsWhenTheInstanceIsOfferedAlready) {
    // The capture is made before the services exist so their log lines are caught.
    ara::log::LogCapture capture;
    qev::dino::DiagnosticNotificationServiceFactoryImpl factory;
    const auto first = factory.createDiagnosticNotificationService();
    const auto second = factory.createDiagnosticNotificationService();
    for (const auto& service : {first, second}) {
        service->setLogger(tq::testing::makeLogger("DINO"));
        ASSERT_TRUE(service->initialize());
    }
    ASSERT_TRUE(first->start());
    EXPECT_FALSE(second->start());
    // The refused second service stays initialised, at status 1.
    EXPECT_EQ(1, second->getStatus());
    EXPECT_TRUE(capture.waitFor([](const ara::log::LogRecord& r) {
        // Only the prefix is checked; the reason that follows it is not.
        return r.context == "DINO" && r.text.rfind("DiagnosticNotification service not offered: ", 0) == 0;
    }));
}

class DiagnosticNotificationOutputModuleTest : public ::testing::Test {
protected:
    // Each test's module gets a logger, a transaction id generator and the service factory; the
    // last test shows that initialize fails without them.
    DiagnosticNotificationOutputModuleTest() {
        dino->setLogger(tq::testing::makeLogger("DINO"));
        dino->setTransactionIdGenerator(std::make_shared<tq::TransactionIdGenerator>());
        dino->setDiagnosticNotificationServiceFactory(
            std::make_shared<qev::dino::DiagnosticNotificationServiceFactoryImpl>());
    }
    // The result is not checked, because the tests leave the module in different states.
    ~DiagnosticNotificationOutputModuleTest() override { dino->stop(); }

    void start() {
        ASSERT_TRUE(dino->initialize());
        ASSERT_TRUE(dino->start());
        // The field client subscribes only after the start, once the service is offered.
        ASSERT_TRUE(field.subscribe());
    }

    // A channel showing the given notification, or no notification for null.
    static std::shared_ptr<qev::Channel> channel(std::shared_ptr<Notification> shows) {
        auto result = std::make_shared<qev::Channel>();
        result->setActiveNotification(std::move(shows));
        return result;
    }

    static std::shared_ptr<Notification> notification(unsigned id, unsigned priority, unsigned lists) {
        return std::make_shared<Notification>(shown(id, priority, lists));
    }

    ara::log::LogCapture capture;
    NotificationsFieldClient field;
    std::shared_ptr<qev::dino::DiagnosticNotificationOutputModuleImpl> dino =
        std::make_shared<qev::dino::DiagnosticNotificationOutputModuleImpl>();
};

TEST_F(DiagnosticNotificationOutputModuleTest, BeforeAnyNotificationTheFieldHoldsThreeEmptyLists) {
    ASSERT_TRUE(dino->initialize());
    EXPECT_FALSE(field.offered());
    ASSERT_TRUE(dino->start());
    EXPECT_EQ(NotificationsFieldClient::lists({}, {}, {}), field.get());
}

// Each change of the lists is sent once, in order; reports that change nothing (a deletion of
// an unknown uuid, a notification of no list, no channel showing one) send nothing.
TEST_F(DiagnosticNotificationOutputModuleTest, EveryChangeOfTheListsIsSentToTheSubscribers) {
    start();
    const auto both = notification(0xA05A, 5, ACTIVE | HISTORY);
    const auto filtered = notification(0xA011, 4, FILTERED);

    // The result carries the report's transaction id, 3 in and 3 out. Of the three channels, only
    // 0xA05A reaches the lists in the first update; 0xA011 arrives with report 7.
    EXPECT_EQ(3u, dino->activeNotificationChanged(3, {channel(nullptr), channel(both), channel(filtered)}).getValue());
    // A channel showing no notification changes no list.
    EXPECT_EQ(4u, dino->activeNotificationChanged(4, {channel(nullptr)}).getValue());
    dino->notificationDeleted(5, "unknown-uuid", nullptr);
    dino->activeNotificationChanged(6, {channel(notification(0xA0FF, 1, 0))});
    dino->activeNotificationChanged(7, {channel(filtered)});
    // Deleting 0xA05A empties both the active list and history, which gives the third update.
    dino->notificationDeleted(8, both->getUuid(), nullptr);

    const std::vector<NotificationsFieldClient::Value> expected{
        NotificationsFieldClient::lists({0xA05A}, {}, {0xA05A}),
        NotificationsFieldClient::lists({0xA05A}, {0xA011}, {0xA05A}),
        NotificationsFieldClient::lists({}, {0xA011}, {}),
    };
    // Exactly three updates arrive, so the three reports that changed nothing sent none.
    EXPECT_EQ(expected, field.updates(expected.size()));
    EXPECT_EQ(expected.back(), field.get());
    // The messages carry the core's transaction ids; a deletion an empty element view.
    EXPECT_TRUE(capture.contains("Process Message(type=ACTIVE_NOTIFICATION_CHANGED id=3 activeNotification=(uuid=" +
                                 both->getUuid() + " name=n41050 id=0xA05A priority=5 isValid=0 isVehicleStatus=0))"));
    EXPECT_TRUE(capture.contains("Process Message(type=NOTIFICATION_DELETED id=8 notificationUuid=" + both->getUuid() +
                                 " vehicleStatusNotifications=(vehicleStatusNotification={ }))"));
    // No report was turned away by the module's processing.
    for (const auto& text : capture.texts("DINO")) {
        EXPECT_EQ(std::string::npos, text.find("Cannot process")) << text;
    }
}

TEST_F(DiagnosticNotificationOutputModuleTest, OtherReportsAreNotItsConcern) {
    start();
    auto some = std::make_shared<Notification>();
    // These report types still return their transaction id, even though the module's thread never
    // processes them.
    EXPECT_EQ(6u, dino->notificationCreated(6, some, nullptr).getValue());
    EXPECT_EQ(7u, dino->notificationUpdated(7, some).getValue());
    EXPECT_EQ(8u, dino->provideService(8).getValue());
    dino->notificationDeleted(9, "u", nullptr);
    // The deletion is sent last, and its log line shows the thread has reached it before the
    // module is stopped.
    ASSERT_TRUE(capture.waitFor([](const ara::log::LogRecord& r) {
        return r.text.rfind("Process Message(type=NOTIFICATION_DELETED id=9", 0) == 0;
    }));
    ASSERT_TRUE(dino->stop());
    std::size_t processed = 0;
    for (const auto& text : capture.texts("DINO")) {
        // This counts processed messages other than the STOP that stop() adds. A total of one
        // means only the deletion was processed.
        processed += text.rfind("Process Message(type=", 0) == 0 && text.find("type=STOP") == std::string::npos;
    }
    EXPECT_EQ(1u, processed);
}

// The offer follows the module: withdrawn on stop, offered again with the lists as they were
// on a plain restart and with empty lists after a reinitialisation; reports that arrive while
// stopped wait for the next start, and a reinitialisation drops them.
TEST_F(DiagnosticNotificationOutputModuleTest, TheOfferFollowsTheModulesLifeCycle) {
    start();
    const auto first = notification(0xA001, 5, ACTIVE);
    dino->activeNotificationChanged(1, {channel(first)});
    ASSERT_EQ(1u, field.updates(1).size());

    ASSERT_TRUE(dino->stop());
    EXPECT_FALSE(field.offered());
    // Reading the field of a withdrawn offer throws.
    EXPECT_THROW(field.get(), std::runtime_error);
    // This report arrives while the module is stopped and waits for the next start.
    dino->activeNotificationChanged(2, {channel(notification(0xA002, 6, ACTIVE))});
    ASSERT_TRUE(dino->start());
    // On restart the waiting report is applied: 0xA002 at priority 6 follows 0xA001 at 5.
    EXPECT_EQ(NotificationsFieldClient::lists({0xA001, 0xA002}, {}, {}), field.updates(2).back());
    EXPECT_EQ(NotificationsFieldClient::lists({0xA001, 0xA002}, {}, {}), field.get());

    ASSERT_TRUE(dino->stop());
    dino->activeNotificationChanged(3, {channel(notification(0xA003, 7, ACTIVE))});
    // The reinitialisation drops both the lists and the waiting report for 0xA003, so the next
    // start offers three empty lists.
    ASSERT_TRUE(dino->reinitialize());
    EXPECT_FALSE(field.offered());
    ASSERT_TRUE(dino->start());
    EXPECT_EQ(NotificationsFieldClient::lists({}, {}, {}), field.get());

    // A new initialisation makes a new service, offered afresh.
    ASSERT_TRUE(dino->stop());
    ASSERT_TRUE(dino->shutdown());
    ASSERT_TRUE(dino->initialize());
    ASSERT_TRUE(dino->start());
    NotificationsFieldClient fresh;
    // The new service gets a new client, because the old subscription belongs to the withdrawn
    // one.
    ASSERT_TRUE(fresh.subscribe());
    dino->activeNotificationChanged(4, {channel(notification(0xA004, 7, HISTORY))});
    EXPECT_EQ(NotificationsFieldClient::lists({}, {}, {0xA004}), fresh.updates(1).back());
    EXPECT_EQ(2u, field.updates(2).size());  // the withdrawn service's subscriber hears nothing more
}

TEST_F(DiagnosticNotificationOutputModuleTest, NeedsALoggerAndAServiceFactory) {
    // This module has a logger but neither the factory nor the generator that the fixture sets, so
    // its initialize is refused and nothing is offered.
    const auto bare = std::make_shared<qev::dino::DiagnosticNotificationOutputModuleImpl>();
    bare->setLogger(tq::testing::makeLogger("DINO"));
    EXPECT_FALSE(bare->initialize());
    EXPECT_FALSE(field.offered());
}

}  // namespace
