/*
 * Builds fully filled notification records for a fixed set of catalogue ids, for use in tests. A
 * private table of hand-written rows, one per id, is searched by id, and makeCatalogueNotification
 * copies the matching row into a new Notification through its setters. A few attributes are not
 * stored in a row but derived while filling: the name from the id, the confirmation possibility
 * from the necessity, the master channel type from the first channel type, and the vehicle-status
 * flag from the classifications.
 */
#include "CoreModule/testsupport/CatalogueEntries.h"

#include "CoreModule/Notification.h"

#include <tq/testing/Printed.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace qev::testing {

namespace {

// Transcribed by hand from the notification catalogue's definition (its table of telling
// entries and its per-attribute range lists); not generated. To add an entry, look up each
// attribute of the id in those lists (the value named "unless listed" where the id is in
// no list) and add one row. The vehicle-status flag follows from the classifications, the
// confirmation possibility from the necessity and the master channel type from the first
// channel type, as in the catalogue.
struct Entry {
    // Key that makeCatalogueNotification searches for; each row in the table has a different one.
    unsigned id;
    // The numeric attributes from here on are copied unchanged; those that become enums are cast
    // without checking, so a row must hold only values the matching Notification enum defines.
    unsigned priority;
    unsigned displacementBehaviour;
    unsigned minimalShowtime;
    unsigned shortenedShowtime;
    unsigned normalShowtime;
    // Also decides the confirmation possibility: 2 makes it POSSIBLE, any other value
    // NOT_POSSIBLE.
    unsigned confirmationNecessity;
    // Order matters: the first entry becomes the master channel type. An empty list leaves both
    // setters uncalled.
    std::vector<std::string> channelTypes;
    unsigned repeatStrategy;
    int group;
    bool retrigger;
    // Containing PersistentVehicleDefect makes the notification a vehicle-status one; an empty
    // list leaves setClassifications uncalled.
    std::vector<std::string> classifications;
    bool filtered;
    bool active;
    bool history;
};

// Short names for the channel-type and classification strings, so that each table row fits on one
// line.
const std::string P = "PrimaryDisplay";
const std::string S = "SecondaryDisplay";
const std::string A = "Audio";
const std::string H = "HUD";
const std::string PVD = "PersistentVehicleDefect";
const std::string PV = "PersistentVeldran";
const std::string DV = "DynamicVeldran";
const std::string CPW = "CentralPriorityWarning";
const std::string CHPW = "CentralHighPriorityWarning";

// clang-format off
const std::vector<Entry>& entries() {
    // A function-local static, built once on the first call (initialisation is thread-safe in
    // C++11 and later) and kept until the program ends.
    static const std::vector<Entry> table = {
        //  id     prio disp min  short normal nec channel types  repeat group retrig classifications           filt   act    hist
        {0xA000,   1,  1,  0, 255, 255, 2, {P, H},          0,  -1, false, {},                       false, false, true},
        {0xA011,   4,  1,  1,   4,   6, 2, {P},             0,  -1, false, {},                       false, false, false},
        {0xA013,   5,  3,  0, 255, 255, 1, {P},             0,  -1, false, {},                       false, false, false},
        {0xA05A,   5,  3,  1,   4, 255, 2, {P},             0,  -1, false, {},                       false, false, false},
        {0xA064,  48,  3,  1,   4,   6, 2, {P, A},          0,  -1, false, {CPW, PVD, PV, DV},       false, false, false},
        {0xA06B,  84,  3,  1,   6, 255, 2, {P, A, H},       2, 179, false, {},                       false, false, false},
        {0xA06D,  32,  1,  1,   6,  30, 2, {P, A, H},       0, 179, false, {},                       false, false, false},
        {0xA080,   3,  2,  1,   6,  10, 2, {S, A},          0,  -1, false, {},                       false, false, false},
        {0xA093,  50,  1,  2,   4, 255, 1, {P},             2,  -1, false, {PVD},                    false, false, false},
        {0xA0C0, 200,  3,  1,   4,   6, 1, {},              0,  -1, false, {PV},                     false, false, false},
        {0xA0DB,  20,  2,  1,   2,   2, 2, {A},             0,  -1, false, {PV},                     true,  true,  true},
        {0xA0E1,   1,  1,  1,   4,   6, 2, {H},             0,  -1, false, {PV},                     false, false, false},
        {0xA10A,  14,  3,  1,   4,   6, 2, {P, A},          0,  -1, false, {CHPW, PVD, PV, DV},      true,  true,  true},
        {0xA15B,  21,  2,  1,   4, 255, 1, {P},             1,  -1, false, {PVD},                    true,  true,  true},
        {0xA1A1,   4,  3,  1,   4,   6, 1, {S, A},          0,  -1, false, {},                       false, false, false},
        {0xA43B,  48,  3,  1,   4,   6, 2, {P, A},          0,  -1, true,  {PVD, PV},                false, false, true},
        {0xA520,  49,  3,  1,   3,   3, 1, {P},             0,   1, false, {},                       false, false, true},
        {0xA676,  45,  3,  1,   4,   6, 2, {},              0,  -1, false, {PVD},                    false, true,  true},
        {0xA6D0,  60,  1,  1,   2,   4, 2, {P},             0, 175, false, {PV},                     false, false, false},
        {0xA6D1,  60,  1,  1,   2,   4, 2, {P},             0, 175, false, {},                       false, false, false},
        {0xAA45, 100,  2,  1,   4,   6, 1, {A},             0,  -1, false, {},                       false, false, false},
    };
    // Returned by reference, so lookups share the one table and never copy it.
    return table;
}
// clang-format on

}  // namespace

std::shared_ptr<Notification> makeCatalogueNotification(unsigned int id) {
    const auto& table = entries();
    // Linear search over a small table; if two rows ever had the same id, the first would win.
    const auto entry = std::find_if(table.begin(), table.end(), [id](const Entry& e) { return e.id == id; });
    if (entry == table.end()) {
        // Any id without a row throws here, before any Notification is created.
        throw std::out_of_range("no catalogue entry for this id in the test table");
    }
    auto n = std::make_shared<Notification>();
    // The name is the id written as four upper-case hexadecimal digits, so tests can refer to a
    // notification by that text.
    n->setName(tq::testing::hexId(entry->id, tq::testing::HexDigits::kUpper, 4));
    n->setId(entry->id);
    n->setPriority(entry->priority);
    // Unchecked cast from the row's number to the enum; see the rule on the Entry fields.
    n->setDisplacementBehaviour(static_cast<Notification::DisplacementBehaviour>(entry->displacementBehaviour));
    n->setMinimalShowtime(entry->minimalShowtime);
    n->setShortenedShowtime(entry->shortenedShowtime);
    n->setNormalShowtime(entry->normalShowtime);
    n->setUserConfirmationRequired(static_cast<Notification::ConfirmationNecessity>(entry->confirmationNecessity));
    // Worked example: 0xA064 has necessity 2 and gets POSSIBLE; 0xA013 has 1 and gets
    // NOT_POSSIBLE.
    n->setConfirmationPossibility(entry->confirmationNecessity == 2 ? Notification::ConfirmationPossibility::POSSIBLE
                                                                    : Notification::ConfirmationPossibility::NOT_POSSIBLE);
    // Rows 0xA0C0 and 0xA676 have no channel types. For them neither setter runs, so both keep
    // whatever Notification starts with, and front() is never called on an empty vector.
    if (!entry->channelTypes.empty()) {
        n->setChannelTypes(entry->channelTypes);
        // For 0xA06B, {PrimaryDisplay, Audio, HUD} gives PrimaryDisplay as the master channel
        // type.
        n->setMasterChannelType(entry->channelTypes.front());
    }
    n->setRepeatStrategy(static_cast<Notification::RepeatStrategy>(entry->repeatStrategy));
    const auto& classifications = entry->classifications;
    // True only when PersistentVehicleDefect is listed: 0xA093 {PVD} gives true, and 0xA0C0 {PV}
    // gives false.
    n->setIsVehicleStatus(std::find(classifications.begin(), classifications.end(), PVD) != classifications.end());
    n->setGroup(entry->group);
    n->setIsRetriggerNotification(entry->retrigger);
    if (!classifications.empty()) {
        n->setClassifications(classifications);
    }
    n->setIsFilteredNotification(entry->filtered);
    n->setIsActiveNotification(entry->active);
    n->setIsHistoryNotification(entry->history);
    // Marked valid last, after every attribute has been set.
    n->setIsValid(true);
    return n;
}

}  // namespace qev::testing
