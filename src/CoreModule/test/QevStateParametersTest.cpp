// The parameter table of the arbitration state: slots by notification id and position,
// updates in place, and removal with the notification.

#include "ArbitrationDriver.h"
#include <tq/testing/Printed.h>

#include "CoreModule/testsupport/CatalogueEntries.h"

#include <gtest/gtest.h>

namespace {

using qev::Parameter;
using qev::testing::ArbitrationDriver;
using qev::testing::makeCatalogueNotification;
using tq::testing::printed;

// Only the slot fields, notification id and position, are set, plus the id and the placeholder
// name "given". The state replaces that name with the slot name, such as "0xA05A Pos: 1". All
// value fields start unset.
Parameter makeParameter(unsigned notificationId, const std::string& id, unsigned position) {
    Parameter p;
    p.notificationId = notificationId;
    p.id = id;
    p.name = "given";
    p.position = position;
    return p;
}

// Switch-on of a catalogue entry with parameters, as the core does it: the parameters
// first, then the notification sharing the table's objects.
void validateWith(ArbitrationDriver& driver, unsigned id, const std::vector<Parameter>& parameters) {
    // The notification receives the objects returned by addOrUpdateParameter, not the local
    // copies. So it shares them with the state's table, and its switch-off later removes them by
    // id.
    auto notification = makeCatalogueNotification(id);
    for (const auto& p : parameters) {
        notification->getParameters().push_back(driver.state().addOrUpdateParameter(p));
    }
    driver.validate(notification);
}

// A new slot is stored under its id and reported as "parameterCreated". Its given name is replaced
// by the slot name, and its values are kept.
TEST(Parameters, NewSlotIsStoredUnderItsIdWithItsSlotNameAndReported) {
    ArbitrationDriver driver;
    auto data = makeParameter(0xA05A, "param-1", 1);
    data.speedValue = 50.0f;

    const auto stored = driver.state().addOrUpdateParameter(data);

    EXPECT_EQ("0xA05A Pos: 1", stored->name);
    EXPECT_EQ(50.0f, stored->speedValue);
    EXPECT_EQ(stored, driver.state().getParameters().at("param-1"));
    EXPECT_EQ("parameterCreated param-1 0xA05A Pos: 1", driver.trace().back());
}

// A slot is keyed by notification id and position, not by parameter id. Data for 0xA05A position 1
// under another id is merged into the first stored object. Every value is taken from the new data,
// so the unset speedValue clears 50.0. The id and slot name stay, no trace line is added, and
// there is still one entry.
TEST(Parameters, SameSlotAgainReplacesAllValuesOfTheStoredObjectSilently) {
    ArbitrationDriver driver;
    auto first = makeParameter(0xA05A, "param-1", 1);
    first.speedValue = 50.0f;
    first.textValue = "old";
    const auto stored = driver.state().addOrUpdateParameter(first);
    const auto reported = driver.trace().size();

    auto second = makeParameter(0xA05A, "param-other-id", 1);
    second.textValue = "new";
    const auto result = driver.state().addOrUpdateParameter(second);

    EXPECT_EQ(stored, result);
    EXPECT_EQ("param-1", result->id);
    EXPECT_EQ("0xA05A Pos: 1", result->name);
    EXPECT_FALSE(result->speedValue.has_value());
    EXPECT_EQ("new", result->textValue);
    EXPECT_EQ(reported, driver.trace().size());
    EXPECT_EQ(1u, driver.state().getParameters().size());
}

// Changing either the position or the notification id gives a separate slot: three slots, three
// entries.
TEST(Parameters, OtherPositionOrOtherNotificationIsAnotherSlot) {
    ArbitrationDriver driver;
    driver.state().addOrUpdateParameter(makeParameter(0xA05A, "a", 1));
    driver.state().addOrUpdateParameter(makeParameter(0xA05A, "b", 2));
    driver.state().addOrUpdateParameter(makeParameter(0xA011, "c", 1));
    EXPECT_EQ(3u, driver.state().getParameters().size());
}

// updateParameter finds its target by parameter id. The distance value is copied, but position 9
// in the update does not move the stored object off position 1. An unknown id returns false and
// logs the data.
TEST(Parameters, UpdateReportsTheStoredObjectAndRefusesAnUnknownId) {
    ArbitrationDriver driver;
    const auto stored = driver.state().addOrUpdateParameter(makeParameter(0xA05A, "param-1", 1));
    auto update = makeParameter(0xA05A, "param-1", 9);
    update.distanceValue = 12u;

    EXPECT_TRUE(driver.state().updateParameter(update));
    EXPECT_EQ(12u, stored->distanceValue);
    EXPECT_EQ(1u, stored->position);
    EXPECT_EQ("parameterUpdated param-1 0xA05A Pos: 1", driver.trace().back());

    auto unknown = makeParameter(0xA05A, "unknown", 1);
    EXPECT_FALSE(driver.state().updateParameter(unknown));
    EXPECT_TRUE(driver.logs().contains("Parameter to update not found: " + printed(unknown)));
}

// 0xA064 is switched on first so that 0xA05A waits and its switch-off removes it at once. Both
// parameter deletions follow the notification deletion, in the order of its list.
TEST(Parameters, LeaveTheTableWithTheirNotificationAfterItsDeletionIsReported) {
    ArbitrationDriver driver;
    driver.validate(0xA064);
    validateWith(driver, 0xA05A, {makeParameter(0xA05A, "p1", 1), makeParameter(0xA05A, "p2", 2)});

    driver.invalidate(0xA05A);  // waiting: removed at once

    const auto trace = driver.trace();
    EXPECT_EQ((std::vector<std::string>{"notificationDeleted 0xA05A", "parameterDeleted p1", "parameterDeleted p2"}),
              std::vector<std::string>(trace.end() - 3, trace.end()));
    EXPECT_TRUE(driver.state().getParameters().empty());
}

// A colliding id is warned about, and the new object is not entered in the table. The notification
// 0xA15B still carries the returned object, so printed(*second) appears in the warning.
TEST(Parameters, CollidingIdIsWarnedAndNeverDeletesTheOtherNotificationsParameter) {
    ArbitrationDriver driver;
    driver.validate(0xA064);
    validateWith(driver, 0xA05A, {makeParameter(0xA05A, "shared-id", 1)});
    const auto first = driver.state().getParameters().at("shared-id");
    validateWith(driver, 0xA15B, {makeParameter(0xA15B, "shared-id", 1)});
    const auto second = driver.notification(0xA15B)->getParameters().front();

    EXPECT_TRUE(driver.logs().contains("Parameter with ID: shared-id is already in the map for another slot: " +
                                       printed(*first) + ". The new parameter is not entered: " + printed(*second)));
    EXPECT_EQ(first, driver.state().getParameters().at("shared-id"));

    // Switching off 0xA15B looks up "shared-id" but finds an object of another slot. It leaves
    // that entry in place and logs instead of reporting a deletion.
    driver.invalidate(0xA15B);
    EXPECT_EQ(first, driver.state().getParameters().at("shared-id"));
    EXPECT_NE("parameterDeleted shared-id", driver.trace().back());
    EXPECT_TRUE(driver.logs().contains("Parameter with ID: shared-idof notification id=0xA15B could not be removed, "
                                       "because this parameter is not in the map."));

    // Only the switch-off of the slot's own notification removes the shared entry.
    driver.invalidate(0xA05A);
    EXPECT_EQ("parameterDeleted shared-id", driver.trace().back());
    EXPECT_TRUE(driver.state().getParameters().empty());
}

}  // namespace
