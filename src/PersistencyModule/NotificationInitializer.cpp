/*
 * Turns the catalogue rows of an X-macro file into a compile-time table with one slot per id
 * offset from FIRST_ID, and fails the build when two rows share an id. A lookup bounds-checks the
 * offset, then copies the slot's fields into a Notification record and turns its bit sets into
 * lists of names. The persistence lookup has no backing data and reports failure.
 */
#include "PersistencyModule/NotificationInitializer.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qev {

namespace {

// Ids are stored by their offset from this value, so the slot index is id - FIRST_ID.
constexpr std::uint32_t FIRST_ID = 0xA000;
// The highest id that can have a slot is therefore FIRST_ID + 0xA45 = 0xAA45.
constexpr std::size_t SLOT_COUNT = 0xA46;  // offsets 0 to 0xA45

// Bit sets of the catalogue rows; a record receives the texts in bit order.
enum ChannelTypeBits : std::uint8_t { NO_CHANNEL_TYPES = 0, PRIMARY = 1, SECONDARY = 2, AUDIO = 4, HUD = 8 };
// Index i names bit 1 << i of ChannelTypeBits, so this order must match the enum: texts() maps bit
// 0 (PRIMARY) to "PrimaryDisplay" and bit 3 (HUD) to "HUD".
constexpr const char* CHANNEL_TYPE_NAMES[] = {"PrimaryDisplay", "SecondaryDisplay", "Audio", "HUD"};

enum ClassificationBits : std::uint8_t {
    NO_CLASSIFICATIONS = 0,
    CENTRAL_HIGH_PRIORITY = 1,
    CENTRAL_PRIORITY = 2,
    VEHICLE_DEFECT = 4,
    PERSISTENT_VELDRAN = 8,
    DYNAMIC_VELDRAN = 16,
};
// Same index-to-bit rule as the channel names: bit 2 (VEHICLE_DEFECT) yields
// "PersistentVehicleDefect".
constexpr const char* CLASSIFICATION_TEXTS[] = {"CentralHighPriorityWarning", "CentralPriorityWarning",
                                                "PersistentVehicleDefect", "PersistentVeldran", "DynamicVeldran"};

enum ListBits : std::uint8_t { NO_LISTS = 0, FILTERED = 1, ACTIVE = 2, HISTORY = 4 };

// The default-constructed Entry is the empty slot; a lookup tells it apart from a used one only by
// the null name.
struct Entry {
    const char* name = nullptr;  // nullptr: no notification has this id
    std::uint32_t id = 0;
    std::uint8_t priority = 0;
    std::uint8_t displacementBehaviour = 0;
    std::uint8_t minimalShowtime = 0;
    std::uint8_t shortenedShowtime = 0;
    std::uint8_t normalShowtime = 0;
    std::uint8_t confirmationNecessity = 0;
    std::uint8_t confirmationPossibility = 0;
    std::uint8_t channelTypes = NO_CHANNEL_TYPES;
    std::uint8_t repeatStrategy = 0;
    bool vehicleStatus = false;
    std::int16_t group = -1;
    bool retrigger = false;
    std::uint8_t classifications = NO_CLASSIFICATIONS;
    std::uint8_t lists = NO_LISTS;
};

// Each macro row becomes an Entry in argument order, and its name is the stringified id token, so
// every row's name is non-null.
constexpr Entry ENTRIES[] = {
#define QEV_CATALOGUE_ENTRY(id, priority, displacement, minimal, shortened, normal, necessity, possibility, \
                            channelTypes, repeat, vehicleStatus, group, retrigger, classifications, lists)   \
    Entry{#id,         id,     priority,      displacement, minimal,   shortened,       normal, necessity,   \
          possibility, channelTypes, repeat, vehicleStatus, group, retrigger, classifications, lists},
#include "PersistencyModule/NotificationCatalogue.def"
#undef QEV_CATALOGUE_ENTRY
};

// One slot per id offset, so that a lookup is one bounds check and one index.
constexpr std::array<Entry, SLOT_COUNT> buildSlots() {
    // Value-initialised, so slots without a row keep a null name.
    std::array<Entry, SLOT_COUNT> slots{};
    for (const Entry& entry : ENTRIES) {
        // A later row with the same id overwrites the earlier one; the static_assert below turns
        // that into a build error.
        slots[entry.id - FIRST_ID] = entry;
    }
    return slots;
}

constexpr std::array<Entry, SLOT_COUNT> SLOTS = buildSlots();

constexpr std::size_t usedSlots() {
    std::size_t used = 0;
    for (const Entry& slot : SLOTS) {
        used += slot.name != nullptr ? 1 : 0;
    }
    return used;
}
// A collision leaves fewer non-null slots than rows, so the counts differ and compilation stops.
static_assert(usedSlots() == std::size(ENTRIES), "two catalogue rows share an id");

template <std::size_t N>
std::vector<std::string> texts(std::uint8_t bits, const char* const (&names)[N]) {
    std::vector<std::string> result;
    for (std::size_t bit = 0; bit < N; ++bit) {
        if ((bits & (1u << bit)) != 0) {
            result.emplace_back(names[bit]);
        }
    }
    return result;
}

}  // namespace

bool NotificationInitializer::getNotificationValues(std::uint32_t id, Notification& notification) {
    return getDefaultNotificationValues(id, notification);
}

bool NotificationInitializer::getDefaultNotificationValues(std::uint32_t id, Notification& notification) {
    // Unsigned wrap-around: id 5 gives an offset near 2^32, which fails the bound check just like
    // an id above the range.
    const std::uint32_t offset = id - FIRST_ID;  // ids below the first wrap to large offsets
    if (offset >= SLOT_COUNT || SLOTS[offset].name == nullptr) {
        // Only the id is written; every other field keeps its previous value.
        notification.setId(Notification::INVALID_ID);
        return false;
    }
    const Entry& entry = SLOTS[offset];
    notification.setName(entry.name);
    notification.setId(entry.id);
    notification.setPriority(entry.priority);
    notification.setDisplacementBehaviour(static_cast<Notification::DisplacementBehaviour>(entry.displacementBehaviour));
    notification.setMinimalShowtime(entry.minimalShowtime);
    notification.setShortenedShowtime(entry.shortenedShowtime);
    notification.setNormalShowtime(entry.normalShowtime);
    notification.setUserConfirmationRequired(static_cast<Notification::ConfirmationNecessity>(entry.confirmationNecessity));
    notification.setConfirmationPossibility(
        static_cast<Notification::ConfirmationPossibility>(entry.confirmationPossibility));
    // With no channel bits, the record's existing channel types and master stay as they were.
    if (entry.channelTypes != NO_CHANNEL_TYPES) {
        auto channelTypes = texts(entry.channelTypes, CHANNEL_TYPE_NAMES);
        // The master is the name of the lowest set bit, copied before the vector is moved away;
        // SECONDARY|HUD gives "SecondaryDisplay".
        std::string master = channelTypes.front();
        notification.setChannelTypes(std::move(channelTypes));
        notification.setMasterChannelType(std::move(master));
    }
    notification.setRepeatStrategy(static_cast<Notification::RepeatStrategy>(entry.repeatStrategy));
    notification.setIsVehicleStatus(entry.vehicleStatus);
    notification.setGroup(entry.group);
    notification.setIsRetriggerNotification(entry.retrigger);
    // As with channels, the record's existing classifications survive when the entry has none.
    if (entry.classifications != NO_CLASSIFICATIONS) {
        notification.setClassifications(texts(entry.classifications, CLASSIFICATION_TEXTS));
    }
    // The three list bits map one-to-one onto three flags, so each flag is written on every
    // successful lookup.
    notification.setIsFilteredNotification((entry.lists & FILTERED) != 0);
    notification.setIsActiveNotification((entry.lists & ACTIVE) != 0);
    notification.setIsHistoryNotification((entry.lists & HISTORY) != 0);
    notification.setIsValid(true);
    return true;
}

// Both arguments are ignored and the record is left untouched.
bool NotificationInitializer::getNotificationValuesFromPersistence(std::uint32_t, Notification&) { return false; }

}  // namespace qev
