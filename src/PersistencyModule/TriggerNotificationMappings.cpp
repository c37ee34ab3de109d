/*
 * Turns a compile-time table of trigger rows into the key list that other applications' triggers
 * are matched against. Each row pairs a source name and a decimal code with a notification id.
 * loadTriggerNotificationMappings joins the source and code into one "source|code" string, pairs
 * it with the id and keeps the table's order. The table never changes, and every call builds a new
 * vector, so callers may alter what they get.
 */
#include "PersistencyModule/TriggerNotificationMappings.h"

namespace qev {

namespace {

// One table row: the source as a string literal with static lifetime, the code that is written
// into the key in decimal, and the id the key maps to.
struct TriggerKey {
    const char* source;
    std::uint32_t code;
    std::uint32_t notificationId;
};

// Transcribed row by row, in stored order, from the trigger keys agreed with the sending
// applications. Keep the order: lookups take the first match and the debug dump of the
// configuration module lists these keys.
constexpr TriggerKey TRIGGER_KEYS[] = {
    {"Brimlet", 301, 0xA809},
    {"Brimlet", 1301, 0xA80A},
    {"Brimlet", 101, 0xA80B},
    {"Brimlet", 302, 0xA80C},
    {"Brimlet", 1302, 0xA80D},
    {"Brimlet", 102, 0xA80E},
    {"Brimlet", 303, 0xA80F},
    {"Brimlet", 1303, 0xA810},
    {"Brimlet", 103, 0xA811},
    {"Brimlet", 304, 0xA812},
    {"Brimlet", 1304, 0xA813},
    {"Brimlet", 104, 0xA814},
    {"Brimlet", 801, 0xA815},
    {"Brimlet", 1101, 0xA816},
    {"Brimlet", 501, 0xA817},
    {"Brimlet", 1201, 0xA818},
    {"Brimlet", 802, 0xA819},
    {"Brimlet", 1102, 0xA81A},
    {"Brimlet", 502, 0xA81B},
    {"Brimlet", 1202, 0xA81C},
    {"Brimlet", 803, 0xA81D},
    {"Brimlet", 1103, 0xA81E},
    {"Brimlet", 503, 0xA81F},
    {"Brimlet", 1203, 0xA820},
    {"Brimlet", 804, 0xA821},
    {"Brimlet", 1104, 0xA822},
    {"Brimlet", 504, 0xA823},
    {"Brimlet", 1204, 0xA824},
    {"Brimlet", 201, 0xA825},
    {"Brimlet", 401, 0xA826},
    {"Brimlet", 202, 0xA827},
    {"Brimlet", 402, 0xA828},
    {"Brimlet", 901, 0xA829},
    {"Brimlet", 1001, 0xA82A},
    {"Brimlet", 902, 0xA82B},
    {"Brimlet", 1002, 0xA82C},
    {"Brimlet", 903, 0xA82D},
    {"Brimlet", 1003, 0xA82E},
    {"Brimlet", 904, 0xA82F},
    {"Brimlet", 1004, 0xA830},
    {"Brimlet", 703, 0xA831},
    {"Brimlet", 704, 0xA832},
    {"Brimlet", 1602, 0xA06B},
    {"Brimlet", 1702, 0xA06C},
    {"Brimlet", 1604, 0xA06D},
    {"Brimlet", 1704, 0xA06E},
    {"Brimlet", 701, 0xA06F},
    {"Brimlet", 702, 0xA070},
    {"Brimlet", 140, 0xA833},
    {"Brimlet", 150, 0xA834},
    {"Dashvane", 1, 0xA852},
    {"Dashvane", 2, 0xA1D0},
    {"speedWarnings", 1, 0xA21A},
    {"Kelvo_Manager", 1, 0xA7DD},
    {"temperature", 0, 0xA4E0},
    {"temperature", 1, 0xA4E1},
    {"speedWarnings", 0, 0xA0E7},
    {"Tavik", 1, 0xA642},
    {"Tavik", 2, 0xA643},
    {"Tavik", 3, 0xA646},
};

}  // namespace

std::vector<TriggerNotificationMapping> loadTriggerNotificationMappings() {
    std::vector<TriggerNotificationMapping> mappings;
    // Reserving the table's length up front lets the loop append all 60 rows without reallocating.
    mappings.reserve(std::size(TRIGGER_KEYS));
    for (const TriggerKey& key : TRIGGER_KEYS) {
        // For the first row, source "Brimlet" and code 301 become the key "Brimlet|301", paired
        // with 0xA809; code 0 becomes the suffix "|0", not an empty one.
        mappings.emplace_back(std::string(key.source) + "|" + std::to_string(key.code), key.notificationId);
    }
    return mappings;
}

}  // namespace qev
