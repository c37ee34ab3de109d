// The structure of the transcribed condition table: every re-evaluation list against the rows
// that read its resource, the counts the tables state against what they hold, and the ids
// against the condition slots and the catalogue. A copying slip between a row and a list, or a
// row or list entry lost in transcription, shows here.

#include "ConditionCheckerModule/ConditionTable.h"
#include "ConditionCheckerModule/testsupport/TraceText.h"
#include "CoreModule/Notification.h"
#include "PersistencyModule/NotificationInitializer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace qev::conditions;
using qev::CONDITION_SLOT_COUNT;
using Resource = qev::ConditionCheckerServiceResource;
using Ids = std::set<unsigned int>;

constexpr std::size_t RESOURCE_COUNT = qev::CONDITION_CHECKER_SERVICE_RESOURCE_COUNT;

constexpr Resource ACCESSOR_RESOURCE[] = {
#define QEV_KEYED_ACCESSOR(name, resource, keyMember, member, type) Resource::resource,
#define QEV_ANY_ELEMENT_ACCESSOR(name, resource, keyMember, member, type) Resource::resource,
#include "ConditionCheckerModule/FieldAccessors.def"
};

// Printed resource name, used only to label failure messages.
std::string nameOf(std::size_t resource) { return qev::testing::printed(static_cast<Resource>(resource)); }

// Linear search by exact title; the first match wins, and nullptr when none matches, which the
// shape test turns into a failed assertion.
const RowGroup* groupNamed(const std::string& title) {
    for (std::size_t g = 0; g < CONDITION_GROUP_COUNT; ++g) {
        if (title == CONDITION_GROUPS[g].title) {
            return &CONDITION_GROUPS[g];
        }
    }
    return nullptr;
}

// Copies CONDITION_ROWS into a fresh vector on every call; readersOf calls it once per resource.
std::vector<ConditionRow> rows() { return {std::begin(CONDITION_ROWS), std::end(CONDITION_ROWS)}; }

// A row's reads are the slice of CONDITION_READS starting at firstRead, readCount long; the set
// drops a resource named twice, and the result is empty when readCount is 0.
std::set<Resource> readsOf(const ConditionRow& row) {
    return {CONDITION_READS + row.firstRead, CONDITION_READS + row.firstRead + row.readCount};
}

// Ids of every row whose read slice contains the resource, found by scanning all rows.
Ids readersOf(std::size_t resource) {
    Ids readers;
    for (const ConditionRow& row : rows()) {
        if (readsOf(row).count(static_cast<Resource>(resource)) != 0) {
            readers.insert(row.id);
        }
    }
    return readers;
}

// CONDITION_LISTS is indexed by resource number, and each list is a slice of CONDITION_LIST_ITEMS
// starting at first, count long. Items with a negative position re-evaluate a condition; the
// others re-check the parameter at that position.
std::vector<ListItem> listOf(std::size_t resource) {
    const ResourceList& list = CONDITION_LISTS[resource];
    return {CONDITION_LIST_ITEMS + list.first, CONDITION_LIST_ITEMS + list.first + list.count};
}

// Compares whole sets, so a row missing from a list and a list entry whose row does not read the
// resource both fail.
TEST(ConditionTable, EveryListHoldsExactlyTheRowsThatReadItsResource) {
    for (std::size_t resource = 0; resource < RESOURCE_COUNT; ++resource) {
        Ids listed;
        for (const ListItem& item : listOf(resource)) {
            // Parameter re-checks are left out, because their list follows where a value comes
            // from, not what the row reads.
            if (item.position < 0) {
                listed.insert(item.id);
            }
        }
        EXPECT_EQ(readersOf(resource), listed) << nameOf(resource);
    }
}

// Checks each resource a row reads, so the failure names the row and the list it is missing from.
TEST(ConditionTable, EveryRowStandsInTheListOfEachResourceItReads) {
    for (const ConditionRow& row : rows()) {
        for (Resource resource : readsOf(row)) {
            const auto list = listOf(static_cast<std::size_t>(resource));
            const bool listed = std::any_of(
                list.begin(), list.end(), [&](const ListItem& item) { return item.position < 0 && item.id == row.id; });
            EXPECT_TRUE(listed) << qev::testing::hexId(row.id) << " in " << nameOf(static_cast<std::size_t>(resource));
        }
    }
}

// An id may stand once as a condition and once per parameter position, so uniqueness is checked on
// the (id, position) pair. Each item's slot must equal conditionSlotOf(id).
TEST(ConditionTable, ListsNameEachEntryOnceAndHoldTheCountsTheyState) {
    for (std::size_t resource = 0; resource < RESOURCE_COUNT; ++resource) {
        const ResourceList& list = CONDITION_LISTS[resource];
        std::set<std::pair<unsigned int, int>> seen;
        std::size_t conditions = 0;
        for (const ListItem& item : listOf(resource)) {
            EXPECT_TRUE(seen.emplace(item.id, item.position).second) << nameOf(resource) << " " << item.id;
            EXPECT_EQ(qev::conditionSlotOf(item.id), item.slot) << nameOf(resource);
            conditions += item.position < 0 ? 1 : 0;
        }
        // The stated counts must split count exactly: negative positions against statedConditions,
        // the rest against statedParameterChecks.
        EXPECT_EQ(list.statedConditions, conditions) << nameOf(resource);
        EXPECT_EQ(list.statedParameterChecks, list.count - conditions) << nameOf(resource);
    }
}

// Each re-check stands in the list of the resource its value comes from, after the condition
// where both share a list.
TEST(ConditionTable, ParameterReChecksStandWhereTheirValuesComeFrom) {
    using Check = std::tuple<Resource, unsigned int, int>;
    // Every parameter re-check in all lists, as (resource, id, position); found must equal it
    // exactly, so adding, moving or dropping a re-check means editing this set.
    const std::set<Check> expected = {
        {Resource::ACC_NOTIFICATIONS, 0xA013, 0},
        {Resource::CARBODY_DOORS, 0xA800, 0},
        {Resource::CARBODY_DOORS, 0xA800, 1},
        {Resource::CARBODY_DOORS, 0xA800, 2},
        {Resource::CARBODY_DOORS, 0xA800, 3},
        {Resource::CARBODY_HATCHESANDTRAPS, 0xA800, 4},
        {Resource::CARBODY_HATCHESANDTRAPS, 0xA800, 5},
        {Resource::CRUISECONTROL_SYSTEMSTATUSFORHMI, 0xA0EE, 0},
        {Resource::CRUISECONTROL_SYSTEMSTATUSFORHMI, 0xA0EF, 0},
        {Resource::DRIVINGRANGE_RANGES, 0xA293, 0},
        {Resource::DRIVINGRANGE_RANGES, 0xA0BD, 0},
        {Resource::EXTERIORLIGHT_LIGHTBUTTONMODULES, 0xA6D6, 0},
        {Resource::EXTERIORLIGHT_LIGHTBUTTONMODULES, 0xA6D6, 1},
    };
    std::set<Check> found;
    for (std::size_t resource = 0; resource < RESOURCE_COUNT; ++resource) {
        const auto list = listOf(resource);
        // For each re-check at index i, no condition entry with the same id may stand later in the
        // same list.
        for (std::size_t i = 0; i < list.size(); ++i) {
            if (list[i].position < 0) {
                continue;
            }
            found.emplace(static_cast<Resource>(resource), list[i].id, list[i].position);
            for (std::size_t later = i + 1; later < list.size(); ++later) {
                EXPECT_FALSE(list[later].position < 0 && list[later].id == list[i].id) << nameOf(resource);
            }
        }
    }
    EXPECT_EQ(expected, found);
}

// Walks every slot: the row stored there must map back to it through conditionSlotOf, and the
// default-notification lookup must return true for its id. The filled notification is not
// inspected.
TEST(ConditionTable, RowsStandInTheSlotsOfTheirIdsAndAreCatalogueIds) {
    for (std::size_t slot = 0; slot < CONDITION_SLOT_COUNT; ++slot) {
        const ConditionRow& row = CONDITION_ROWS[slot];
        EXPECT_EQ(slot, qev::conditionSlotOf(row.id)) << qev::testing::hexId(row.id);
        qev::Notification notification;
        EXPECT_TRUE(qev::NotificationInitializer::getDefaultNotificationValues(row.id, notification))
            << qev::testing::hexId(row.id);
    }
}

// Counts rows and lists per group from the tables themselves and compares them with each group's
// stated counts. A row must be parameterised exactly when its group's title is "parameterised
// notifications".
TEST(ConditionTable, GroupsHoldTheRowsAndListsTheyState) {
    std::map<std::size_t, std::size_t> rowsOf;
    std::map<std::size_t, std::size_t> listsOf;
    for (const ConditionRow& row : rows()) {
        ++rowsOf[row.group];
        EXPECT_EQ(CONDITION_GROUPS[row.group].title == std::string("parameterised notifications"), row.parameterised)
            << qev::testing::hexId(row.id);
    }
    for (const ResourceList& list : CONDITION_LISTS) {
        ++listsOf[list.group];
    }
    std::size_t statedRows = 0;
    std::size_t statedLists = 0;
    for (std::size_t g = 0; g < CONDITION_GROUP_COUNT; ++g) {
        EXPECT_EQ(CONDITION_GROUPS[g].statedRows, rowsOf[g]) << CONDITION_GROUPS[g].title;
        EXPECT_EQ(CONDITION_GROUPS[g].statedLists, listsOf[g]) << CONDITION_GROUPS[g].title;
        statedRows += CONDITION_GROUPS[g].statedRows;
        statedLists += CONDITION_GROUPS[g].statedLists;
    }
    // Adding a row or list means moving a group's stated count, this total and
    // CONDITION_SLOT_COUNT or the resource count together.
    EXPECT_EQ(575u, statedRows);
    EXPECT_EQ(66u, statedLists);
    EXPECT_EQ(CONDITION_SLOT_COUNT, statedRows);
    EXPECT_EQ(RESOURCE_COUNT, statedLists);
}

// How each table describes its rows: single atoms, conjunctions of atoms, disjunctions of
// atoms, and the rest (nested groups, words).
struct Shapes {
    std::size_t single = 0;
    std::size_t conjunctions = 0;
    std::size_t disjunctions = 0;
    std::size_t other = 0;
    bool operator==(const Shapes& o) const {
        return std::tie(single, conjunctions, disjunctions, other) ==
               std::tie(o.single, o.conjunctions, o.disjunctions, o.other);
    }
};

// Lets gtest print a mismatch as, for example, "{46 single, 55 AND, 18 OR, 1 other}".
std::ostream& operator<<(std::ostream& out, const Shapes& s) {
    return out << "{" << s.single << " single, " << s.conjunctions << " AND, " << s.disjunctions << " OR, " << s.other
               << " other}";
}

// Nodes are stored in prefix order, each size counting its whole subtree. So a root is flat when
// every operand is one node: an AND of three atoms has 3 operands and size 4; an AND of an atom
// and a two-atom OR has 2 operands and size 5 and counts as other. Rows with another evaluator
// count as other before their nodes are looked at.
Shapes shapesOf(const RowGroup& group) {
    Shapes shapes;
    for (const ConditionRow& row : rows()) {
        if (&CONDITION_GROUPS[row.group] != &group) {
            continue;
        }
        const Node& root = CONDITION_NODES[row.firstNode];
        const bool flat = root.size == root.operands + 1u;
        if (row.evaluator != Evaluator::EXPRESSION) {
            ++shapes.other;
        } else if (root.kind == NodeKind::ATOM) {
            ++shapes.single;
        } else if (root.kind == NodeKind::AND && flat) {
            ++shapes.conjunctions;
        } else if (root.kind == NodeKind::OR && flat) {
            ++shapes.disjunctions;
        } else {
            ++shapes.other;
        }
    }
    return shapes;
}

// Only these three groups are checked; ASSERT_NE ends the test at the first title that has no
// group.
TEST(ConditionTable, RowsHaveTheShapesTheirTablesState) {
    const std::map<std::string, Shapes> stated = {
        {"services ACC to CruiseControl", {46, 55, 18, 1}},
        {"services Damper to Odometry", {145, 12, 10, 6}},
        {"services OperationalSensorData to TravelAssist", {213, 54, 5, 3}},
    };
    for (const auto& [title, shapes] : stated) {
        const RowGroup* group = groupNamed(title);
        ASSERT_NE(nullptr, group) << title;
        EXPECT_EQ(shapes, shapesOf(*group)) << title;
    }
}

// Only expression rows are checked. Their node range must fit in CONDITION_NODE_COUNT before the
// walk.
TEST(ConditionTable, ExpressionsAreWellFormedAndReadOnlyTheirRowsResources) {
    for (const ConditionRow& row : rows()) {
        if (row.evaluator != Evaluator::EXPRESSION) {
            continue;
        }
        const Node* root = &CONDITION_NODES[row.firstNode];
        ASSERT_LE(row.firstNode + root->size, CONDITION_NODE_COUNT);
        const auto reads = readsOf(row);
        for (const Node* node = root; node != root + root->size; ++node) {
            if (node->kind != NodeKind::ATOM) {
                // Skips over each operand's subtree by its size. For example, an AND at k with an
                // atom at k+1 and a three-node OR at k+2 gives covered = 1, then 2, then 5, which
                // must equal the AND's size.
                std::size_t covered = 1;
                for (std::size_t i = 0; i < node->operands; ++i) {
                    covered += node[covered].size;
                }
                EXPECT_EQ(node->size, covered) << qev::testing::hexId(row.id);
                continue;
            }
            ASSERT_LT(node->atom, CONDITION_ATOM_COUNT);
            const Atom& atom = CONDITION_ATOMS[node->atom];
            // Only these three atom kinds are checked against the row's reads; other atom kinds
            // are not checked.
            if (atom.kind == AtomKind::KEYED || atom.kind == AtomKind::ANY_ELEMENT ||
                atom.kind == AtomKind::SIGNAL_MISSING) {
                EXPECT_EQ(1u, reads.count(ACCESSOR_RESOURCE[static_cast<std::size_t>(atom.accessor)]))
                    << qev::testing::hexId(row.id);
            }
        }
    }
}

}  // namespace
