/*
 * Checks the compiled-in notification catalogue as seen through NotificationInitializer. A suite
 * fixture looks up every id from FIRST_ID to LAST_ID once and keeps only the ids whose lookup
 * succeeds. The tests then check how many there are, how the field values are distributed and
 * which rules tie the fields together. They also check that group 179 equals the ids of the
 * Brimlet trigger keys, test a set of chosen rows, and check what a lookup does to the record it
 * is given. describe() renders every field as one string, so two records compare equal only when
 * no field differs.
 */
#include "PersistencyModule/NotificationInitializer.h"
#include "PersistencyModule/TriggerNotificationMappings.h"

#include <tq/testing/Printed.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qev::Notification;
using qev::NotificationInitializer;

// Both bounds are inclusive; the count test expects the first and last ids found to be exactly
// these two.
constexpr std::uint32_t FIRST_ID = 0xA000;
constexpr std::uint32_t LAST_ID = 0xAA45;
// The classification that the invariant test ties to isVehicleStatus().
const std::string VEHICLE_DEFECT = "PersistentVehicleDefect";

// Turns each enum into its number so it can be printed, counted and compared with the plain
// numbers in the expected tables.
unsigned num(Notification::DisplacementBehaviour v) { return static_cast<unsigned>(v); }
unsigned num(Notification::ConfirmationNecessity v) { return static_cast<unsigned>(v); }
unsigned num(Notification::ConfirmationPossibility v) { return static_cast<unsigned>(v); }
unsigned num(Notification::RepeatStrategy v) { return static_cast<unsigned>(v); }

// Joins the items with " + " in order, e.g. {"PrimaryDisplay", "Audio"} gives "PrimaryDisplay +
// Audio", and gives "none" for an empty list; these strings are the keys of the channel-type and
// classification counts.
std::string joined(const std::vector<std::string>& texts) {
    if (texts.empty()) {
        return "none";
    }
    std::string result;
    for (const auto& text : texts) {
        // The separator is added only once the result holds text, so no leading " + " appears.
        result += (result.empty() ? "" : " + ") + text;
    }
    return result;
}

bool contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Every member of a record, to see what a lookup changed.
std::string describe(const Notification& n) {
    std::ostringstream out;
    out << n.getUuid() << '|' << n.getName() << '|' << n.getId() << '|' << n.getPriority() << '|'
        << num(n.getDisplacementBehaviour()) << '|' << n.getMinimalShowtime() << '|' << n.getShortenedShowtime() << '|'
        << n.getNormalShowtime() << '|' << num(n.getConfirmationPossibility()) << '|' << num(n.getRepeatStrategy()) << '|'
        << joined(n.getChannelTypes()) << '|' << n.isVehicleStatus() << n.isRetriggerNotification()
        << int(n.getRetriggerRequestId()) << n.waitsForRetriggering() << n.wasConfirmedByUser() << n.wasInRepeatBucket()
        << '|' << num(n.getUserConfirmationRequired()) << '|' << n.isValid() << '|' << joined(n.getClassifications())
        << '|' << n.getParameters().size() << '|' << static_cast<unsigned>(n.getShowState()) << '|'
        << static_cast<unsigned>(n.getPresentationState()) << '|' << n.getShowAt() << '|' << n.isActiveNotification()
        << n.isFilteredNotification() << n.isHistoryNotification() << '|' << n.getMasterChannelType() << '|'
        << n.getGroup();
    return out.str();
}

// A record far from every catalogue value.
Notification oddRecord() {
    Notification n;
    n.setName("odd");
    n.setId(7);
    n.setPriority(999);
    // 9 lies outside the values 1 to 3 that the catalogue uses, so a lookup that writes the
    // displacement behaviour visibly changes it.
    n.setDisplacementBehaviour(static_cast<Notification::DisplacementBehaviour>(9));
    n.setMinimalShowtime(77);
    n.setChannelTypes({"Elsewhere"});
    n.setMasterChannelType("Elsewhere");
    n.setClassifications({"Odd"});
    // One parameter lets the tests see whether a lookup keeps or replaces the parameter list.
    n.setParameters({std::make_shared<qev::Parameter>()});
    n.setShowState(Notification::ShowState::SHOWN);
    n.setPresentationState(Notification::PresentationState::STARTED);
    n.setShowAt(500);
    // Run-time state gets values other than the defaults, so the lookup tests can tell that a
    // lookup keeps it.
    n.setRetriggerRequestId(3);
    n.setWaitsForRetriggering(true);
    n.setConfirmedByUser(true);
    n.setWasInRepeatBucket(true);
    n.setGroup(12);
    return n;
}

// Every id of the range looked up once into a fresh record.
class Catalogue : public ::testing::Test {
protected:
    // Runs once for the whole suite: each id is looked up into a new default record and is stored
    // only when the lookup succeeds, so gaps in the catalogue leave no entry.
    static void SetUpTestSuite() {
        // The map sits behind a static raw pointer because suite-level setup can reach only static
        // members; TearDownTestSuite deletes it and resets the pointer.
        entries = new std::map<std::uint32_t, Notification>();
        for (std::uint32_t id = FIRST_ID; id <= LAST_ID; ++id) {
            Notification n;
            if (NotificationInitializer::getNotificationValues(id, n)) {
                entries->emplace(id, n);
            }
        }
    }
    static void TearDownTestSuite() {
        delete entries;
        entries = nullptr;
    }

    static std::map<std::uint32_t, Notification>* entries;
};

std::map<std::uint32_t, Notification>* Catalogue::entries = nullptr;

// 634 of the 2630 ids from 0xA000 to 0xAA45 are defined, and the first and last of them must be
// the range ends.
TEST_F(Catalogue, HoldsExactly634Ids) {
    EXPECT_EQ(634u, entries->size());
    EXPECT_EQ(FIRST_ID, entries->begin()->first);
    EXPECT_EQ(LAST_ID, entries->rbegin()->first);
}

// Value -> number of entries, per attribute.
using Distribution = std::map<std::string, std::map<std::string, unsigned>>;

// For each attribute, counts how many entries carry each value, rendered as a string;
// "confirmation" counts the necessity/possibility pair, e.g. "2/1", so both fields are checked
// together.
Distribution distributionOf(const std::map<std::uint32_t, Notification>& entries) {
    Distribution d;
    for (const auto& [id, n] : entries) {
        ++d["priority"][std::to_string(n.getPriority())];
        ++d["displacement"][std::to_string(num(n.getDisplacementBehaviour()))];
        ++d["minimal"][std::to_string(n.getMinimalShowtime())];
        ++d["shortened"][std::to_string(n.getShortenedShowtime())];
        ++d["normal"][std::to_string(n.getNormalShowtime())];
        ++d["confirmation"][std::to_string(num(n.getUserConfirmationRequired())) + "/" +
                            std::to_string(num(n.getConfirmationPossibility()))];
        ++d["channelTypes"][joined(n.getChannelTypes())];
        ++d["repeat"][std::to_string(num(n.getRepeatStrategy()))];
        ++d["vehicleStatus"][n.isVehicleStatus() ? "true" : "false"];
        ++d["group"][std::to_string(n.getGroup())];
        ++d["retrigger"][n.isRetriggerNotification() ? "true" : "false"];
        ++d["classifications"][joined(n.getClassifications())];
        ++d["filtered"][n.isFilteredNotification() ? "true" : "false"];
        ++d["active"][n.isActiveNotification() ? "true" : "false"];
        ++d["history"][n.isHistoryNotification() ? "true" : "false"];
        // Counts entries that are in none of the filtered, active and history lists; 306 are
        // expected.
        const bool inNoList = !n.isFilteredNotification() && !n.isActiveNotification() && !n.isHistoryNotification();
        ++d["noList"][inNoList ? "true" : "false"];
    }
    return d;
}

// Each attribute's expected counts add up to 634, the number of entries; priority has 91 distinct
// values and is checked on its own below.
TEST_F(Catalogue, DistributionOfTheValuesMatchesTheDefinition) {
    const Distribution expected = {
        {"displacement", {{"1", 68}, {"2", 111}, {"3", 455}}},
        {"minimal", {{"0", 7}, {"1", 625}, {"2", 2}}},
        {"shortened", {{"1", 2}, {"2", 13}, {"3", 25}, {"4", 493}, {"6", 78}, {"7", 3}, {"10", 1}, {"255", 19}}},
        {"normal",
         {{"1", 1}, {"2", 5}, {"3", 25}, {"4", 6}, {"6", 444}, {"7", 3}, {"10", 32}, {"15", 1}, {"30", 27}, {"255", 90}}},
        {"confirmation", {{"1/0", 84}, {"2/1", 550}}},
        {"channelTypes",
         {{"PrimaryDisplay", 192},
          {"PrimaryDisplay + Audio", 205},
          {"PrimaryDisplay + Audio + HUD", 32},
          {"PrimaryDisplay + HUD", 27},
          {"SecondaryDisplay", 74},
          {"SecondaryDisplay + Audio", 72},
          {"Audio", 16},
          {"HUD", 1},
          {"none", 15}}},
        {"repeat", {{"0", 576}, {"1", 10}, {"2", 48}}},
        {"vehicleStatus", {{"true", 289}, {"false", 345}}},
        {"group", {{"-1", 574}, {"1", 3}, {"175", 7}, {"179", 50}}},
        {"retrigger", {{"true", 23}, {"false", 611}}},
        {"classifications",
         {{"none", 320},
          {"PersistentVehicleDefect", 114},
          {"PersistentVehicleDefect + PersistentVeldran + DynamicVeldran", 105},
          {"PersistentVehicleDefect + DynamicVeldran", 16},
          {"PersistentVehicleDefect + PersistentVeldran", 11},
          {"CentralPriorityWarning + PersistentVehicleDefect", 20},
          {"CentralPriorityWarning + PersistentVehicleDefect + DynamicVeldran", 4},
          {"CentralPriorityWarning + PersistentVehicleDefect + PersistentVeldran + DynamicVeldran", 15},
          {"CentralHighPriorityWarning + PersistentVehicleDefect", 1},
          {"CentralHighPriorityWarning + PersistentVehicleDefect + DynamicVeldran", 2},
          {"CentralHighPriorityWarning + PersistentVehicleDefect + PersistentVeldran + DynamicVeldran", 1},
          {"PersistentVeldran", 24},
          {"DynamicVeldran", 1}}},
        {"filtered", {{"true", 228}, {"false", 406}}},
        {"active", {{"true", 286}, {"false", 348}}},
        {"history", {{"true", 275}, {"false", 359}}},
        {"noList", {{"true", 306}, {"false", 328}}},
    };
    Distribution actual = distributionOf(*entries);
    // Priority's counts are copied out before being erased, then checked after the loop.
    const auto priorities = actual["priority"];
    actual.erase("priority");
    for (const auto& [attribute, counts] : expected) {
        EXPECT_EQ(counts, actual[attribute]) << attribute;
    }

    // Priorities: only the most frequent values and the two ends are counted.
    EXPECT_EQ(91u, priorities.size());
    // Counts for the five most frequent priorities and for the two range ends, 1 and 200.
    const std::map<std::string, unsigned> counted = {{"3", 95}, {"135", 48}, {"84", 46}, {"32", 45},
                                                     {"129", 29}, {"1", 11},   {"200", 13}};
    for (const auto& [priority, count] : counted) {
        EXPECT_EQ(count, priorities.at(priority)) << "priority " << priority;
    }
    // Every priority must lie in 1..200, and a priority outside the five named ones must occur
    // fewer than 29 times, the count of the fifth, 129.
    for (const auto& [priority, count] : priorities) {
        const int value = std::stoi(priority);
        EXPECT_TRUE(value >= 1 && value <= 200) << priority;
        if (priority != "3" && priority != "135" && priority != "84" && priority != "32" && priority != "129") {
            EXPECT_LT(count, 29u) << "priority " << priority << " is not among the five most frequent";
        }
    }
}

// Rules that every defined entry must keep; SCOPED_TRACE adds the entry's name to each failure.
TEST_F(Catalogue, EveryEntryKeepsTheInvariants) {
    for (const auto& [id, n] : *entries) {
        SCOPED_TRACE(n.getName());
        // The name is the id in four upper-case hex digits, e.g. 0xA06B gives "A06B".
        EXPECT_EQ(tq::testing::hexId(id, tq::testing::HexDigits::kUpper, 4), n.getName());
        EXPECT_EQ(id, n.getId());
        EXPECT_TRUE(n.isValid());
        // Necessity 2 must come with possibility 1, and any other necessity with another
        // possibility; this matches the only pairs, 1/0 and 2/1, in the distribution.
        EXPECT_EQ(num(n.getUserConfirmationRequired()) == 2, num(n.getConfirmationPossibility()) == 1);
        // The master channel type is the first channel type, or an empty string when there are
        // none.
        EXPECT_EQ(n.getChannelTypes().empty() ? std::string() : n.getChannelTypes().front(), n.getMasterChannelType());
        EXPECT_LE(n.getMinimalShowtime(), n.getShortenedShowtime());
        EXPECT_LE(n.getShortenedShowtime(), n.getNormalShowtime());
        // Each showtime is at most 30 or exactly 255, and the checks above keep them ordered
        // minimal <= shortened <= normal.
        for (const auto showtime : {n.getMinimalShowtime(), n.getShortenedShowtime(), n.getNormalShowtime()}) {
            EXPECT_TRUE(showtime <= 30 || showtime == 255) << showtime;
        }
        // An entry is a vehicle status exactly when it is classified PersistentVehicleDefect;
        // retrigger entries and both central warning classifications require vehicle status.
        EXPECT_EQ(contains(n.getClassifications(), VEHICLE_DEFECT), n.isVehicleStatus());
        if (n.isRetriggerNotification()) {
            EXPECT_TRUE(n.isVehicleStatus());
        }
        const bool high = contains(n.getClassifications(), "CentralHighPriorityWarning");
        const bool priority = contains(n.getClassifications(), "CentralPriorityWarning");
        EXPECT_FALSE(high && priority);
        if (high || priority) {
            EXPECT_TRUE(n.isVehicleStatus());
        }
        // An entry without channel types must carry at least one classification.
        if (n.getChannelTypes().empty()) {
            EXPECT_FALSE(n.getClassifications().empty());
        }
    }
}

// The ids reached by keys with source Brimlet must equal the catalogue ids in group 179, 50 in
// each set.
TEST_F(Catalogue, Group179HoldsExactlyTheIdsOfTheBrimletKeys) {
    std::set<std::uint32_t> brimlet;
    for (const auto& [key, id] : qev::loadTriggerNotificationMappings()) {
        // rfind starting at position 0 can match only at the start, so this is a prefix test; the
        // "|" in the pattern keeps out a source that merely begins with Brimlet.
        if (key.rfind("Brimlet|", 0) == 0) {
            brimlet.insert(id);
        }
    }
    std::set<std::uint32_t> group179;
    for (const auto& [id, n] : *entries) {
        if (n.getGroup() == 179) {
            group179.insert(id);
        }
    }
    // All 50 Brimlet rows give distinct ids, so no two Brimlet keys share an id.
    EXPECT_EQ(50u, brimlet.size());
    EXPECT_EQ(brimlet, group179);
}

// One expected catalogue row, with the fields in the order the row test compares them; enums are
// given as numbers, and group is signed because most entries hold -1.
struct TellingEntry {
    std::uint32_t id;
    unsigned priority, displacement, minimal, shortened, normal, necessity, possibility;
    std::vector<std::string> channelTypes;
    unsigned repeat;
    bool vehicleStatus;
    int group;
    bool retrigger;
    std::vector<std::string> classifications;
    bool filtered, active, history;
};

class TellingEntries : public ::testing::TestWithParam<TellingEntry> {};

// Looks the row's id up into a default record; ASSERT_TRUE stops the test if the lookup fails,
// before the field checks run.
TEST_P(TellingEntries, LookupFillsTheDefinedRow) {
    const TellingEntry& e = GetParam();
    Notification n;
    ASSERT_TRUE(NotificationInitializer::getNotificationValues(e.id, n));
    EXPECT_EQ(e.priority, n.getPriority());
    EXPECT_EQ(e.displacement, num(n.getDisplacementBehaviour()));
    EXPECT_EQ(e.minimal, n.getMinimalShowtime());
    EXPECT_EQ(e.shortened, n.getShortenedShowtime());
    EXPECT_EQ(e.normal, n.getNormalShowtime());
    EXPECT_EQ(e.necessity, num(n.getUserConfirmationRequired()));
    EXPECT_EQ(e.possibility, num(n.getConfirmationPossibility()));
    EXPECT_EQ(e.channelTypes, n.getChannelTypes());
    // The expected master channel type is taken from the row's first channel type instead of being
    // stored in the row.
    EXPECT_EQ(e.channelTypes.empty() ? "" : e.channelTypes.front(), n.getMasterChannelType());
    EXPECT_EQ(e.repeat, num(n.getRepeatStrategy()));
    EXPECT_EQ(e.vehicleStatus, n.isVehicleStatus());
    EXPECT_EQ(e.group, n.getGroup());
    EXPECT_EQ(e.retrigger, n.isRetriggerNotification());
    EXPECT_EQ(e.classifications, n.getClassifications());
    EXPECT_EQ(e.filtered, n.isFilteredNotification());
    EXPECT_EQ(e.active, n.isActiveNotification());
    EXPECT_EQ(e.history, n.isHistoryNotification());
}

using V = std::vector<std::string>;
// Shorthands for the lists that many rows share.
const V NONE{};
const V PRIMARY{"PrimaryDisplay"};
const V PRIMARY_AUDIO{"PrimaryDisplay", "Audio"};

// The rows cover both range ends, priorities 1 and 200, each displacement value, both confirmation
// pairs, each repeat value, every group value seen and each central warning classification.
INSTANTIATE_TEST_SUITE_P(
    Rows, TellingEntries,
    ::testing::Values(
        TellingEntry{0xA000, 1, 1, 0, 255, 255, 2, 1, {"PrimaryDisplay", "HUD"}, 0, false, -1, false, NONE, false, false, true},
        TellingEntry{0xA011, 4, 1, 1, 4, 6, 2, 1, PRIMARY, 0, false, -1, false, NONE, false, false, false},
        TellingEntry{0xA013, 5, 3, 0, 255, 255, 1, 0, PRIMARY, 0, false, -1, false, NONE, false, false, false},
        TellingEntry{0xA064, 48, 3, 1, 4, 6, 2, 1, PRIMARY_AUDIO, 0, true, -1, false,
                     {"CentralPriorityWarning", "PersistentVehicleDefect", "PersistentVeldran", "DynamicVeldran"},
                     false, false, false},
        TellingEntry{0xA06B, 84, 3, 1, 6, 255, 2, 1, {"PrimaryDisplay", "Audio", "HUD"}, 2, false, 179, false, NONE,
                     false, false, false},
        TellingEntry{0xA080, 3, 2, 1, 6, 10, 2, 1, {"SecondaryDisplay", "Audio"}, 0, false, -1, false, NONE, false, false,
                     false},
        TellingEntry{0xA093, 50, 1, 2, 4, 255, 1, 0, PRIMARY, 2, true, -1, false, {"PersistentVehicleDefect"}, false,
                     false, false},
        TellingEntry{0xA0C0, 200, 3, 1, 4, 6, 1, 0, NONE, 0, false, -1, false, {"PersistentVeldran"}, false, false, false},
        TellingEntry{0xA0E1, 1, 1, 1, 4, 6, 2, 1, {"HUD"}, 0, false, -1, false, {"PersistentVeldran"}, false, false, false},
        TellingEntry{0xA10A, 14, 3, 1, 4, 6, 2, 1, PRIMARY_AUDIO, 0, true, -1, false,
                     {"CentralHighPriorityWarning", "PersistentVehicleDefect", "PersistentVeldran", "DynamicVeldran"},
                     true, true, true},
        TellingEntry{0xA15B, 21, 2, 1, 4, 255, 1, 0, PRIMARY, 1, true, -1, false, {"PersistentVehicleDefect"}, true, true,
                     true},
        TellingEntry{0xA43B, 48, 3, 1, 4, 6, 2, 1, PRIMARY_AUDIO, 0, true, -1, true,
                     {"PersistentVehicleDefect", "PersistentVeldran"}, false, false, true},
        TellingEntry{0xA520, 49, 3, 1, 3, 3, 1, 0, PRIMARY, 0, false, 1, false, NONE, false, false, true},
        TellingEntry{0xA676, 45, 3, 1, 4, 6, 2, 1, NONE, 0, true, -1, false, {"PersistentVehicleDefect"}, false, true,
                     true},
        TellingEntry{0xA6D0, 60, 1, 1, 2, 4, 2, 1, PRIMARY, 0, false, 175, false, {"PersistentVeldran"}, false, false,
                     false},
        TellingEntry{0xAA45, 100, 2, 1, 4, 6, 1, 0, {"Audio"}, 0, false, -1, false, NONE, false, false, false}),
    [](const ::testing::TestParamInfo<TellingEntry>& tested) {
        // Each case is named by its id in four upper-case hex digits, e.g. "A000".
        return tq::testing::hexId(tested.param.id, tq::testing::HexDigits::kUpper, 4);
    });

class UnknownIds : public ::testing::TestWithParam<std::uint32_t> {};

// A failed lookup must change only the record's id, to 0xFFFFFFFF; comparing describe() strings
// catches a change to any other field.
TEST_P(UnknownIds, OnlySetTheRecordIdToInvalid) {
    Notification n = oddRecord();
    Notification expected(n);
    expected.setId(0xFFFFFFFF);
    EXPECT_FALSE(NotificationInitializer::getNotificationValues(GetParam(), n));
    EXPECT_EQ(describe(expected), describe(n));
}

// Ids inside the range that are not defined, ids just below FIRST_ID and just above LAST_ID, zero,
// the largest value, and 0x1A000, whose low 16 bits equal FIRST_ID.
INSTANTIATE_TEST_SUITE_P(GapsAndOutOfRange, UnknownIds,
                         ::testing::Values(0xA001u, 0xA0C6u, 0xAA42u, 0x9FFFu, 0xAA46u, 0u, 0xFFFFFFFFu, 0x1A000u));

// The catalogue values are written in, but the uuid, parameters, show and presentation state, show
// time, retrigger request id and the three run-time flags must stay as they were.
TEST(CatalogueLookup, LeavesIdentityParametersAndRunTimeStateAlone) {
    Notification n = oddRecord();
    const Notification before(n);
    ASSERT_TRUE(NotificationInitializer::getDefaultNotificationValues(0xA000, n));

    EXPECT_EQ(before.getUuid(), n.getUuid());
    EXPECT_EQ(before.getParameters(), n.getParameters());
    EXPECT_EQ(before.getShowState(), n.getShowState());
    EXPECT_EQ(before.getPresentationState(), n.getPresentationState());
    EXPECT_EQ(before.getShowAt(), n.getShowAt());
    EXPECT_EQ(before.getRetriggerRequestId(), n.getRetriggerRequestId());
    EXPECT_TRUE(n.waitsForRetriggering());
    EXPECT_TRUE(n.wasConfirmedByUser());
    EXPECT_TRUE(n.wasInRepeatBucket());
    // Channel types come from the entry; the classifications stay "Odd" because entry 0xA000 has
    // none; group is overwritten with the entry's -1.
    EXPECT_EQ((V{"PrimaryDisplay", "HUD"}), n.getChannelTypes());
    EXPECT_EQ("PrimaryDisplay", n.getMasterChannelType());
    EXPECT_EQ(V{"Odd"}, n.getClassifications()) << "an entry without classifications writes none";
    EXPECT_EQ(-1, n.getGroup());
}

// Entry 0xA0C0 has no channel types, so the record keeps "Elsewhere" while its classification and
// priority come from the entry.
TEST(CatalogueLookup, AnEntryWithoutChannelTypesKeepsTheRecordsOwn) {
    Notification n = oddRecord();
    ASSERT_TRUE(NotificationInitializer::getDefaultNotificationValues(0xA0C0, n));
    EXPECT_EQ(V{"Elsewhere"}, n.getChannelTypes());
    EXPECT_EQ("Elsewhere", n.getMasterChannelType());
    EXPECT_EQ(V{"PersistentVeldran"}, n.getClassifications());
    EXPECT_EQ(200u, n.getPriority());
}

// Reports failure even for a defined id and leaves every field as it was, the id included, unlike
// a failed catalogue lookup.
TEST(CatalogueLookup, NothingComesFromPersistence) {
    Notification n = oddRecord();
    const std::string before = describe(n);
    EXPECT_FALSE(NotificationInitializer::getNotificationValuesFromPersistence(0xA000, n));
    EXPECT_EQ(before, describe(n));
}

}  // namespace
