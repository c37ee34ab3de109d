/*
 * Typed subscription tests run for each side in BothSides, using the same cache fixture as the
 * element tests. The first ten clients get event groups 1 to 10. An eleventh client takes the
 * lowest group that no element-wide record uses, or 0 if all are used. Creations and removals send
 * the whole resource to resource-wide subscribers, while updates go to element-wide subscribers
 * over unicast events. Later tests cover removing records and the defaults of a resource-wide
 * record.
 */
#include "CacheFixture.h"

namespace qev::testing {
namespace {

template <class Side>
class Subscriptions : public CacheFixture<Side> {
protected:
    using Record = typename Side::Record;

    // A record with only a client and a subscription id, the form used for resource-wide
    // subscriptions.
    static Record resourceWide(std::uint8_t client, std::uint8_t subscription) {
        return Record(uuidOf(client), uuidOf(subscription, 0xAA));
    }
    // Adds the element key and the event group, the form used for element-wide subscriptions.
    static Record elementWide(std::uint8_t client, std::uint8_t subscription, const UUID& key, std::uint8_t group) {
        return Record(uuidOf(client), uuidOf(subscription, 0xAA), key, group);
    }
    // Builds the event name an element-wide subscriber in a group is sent on: the side's unicast
    // prefix followed by the group number, so group 3 gives the prefix plus "3".
    static std::string unicast(int group) { return Side::kUnicastPrefix + std::to_string(group); }
};
TYPED_TEST_SUITE(Subscriptions, BothSides, SideNames);

TYPED_TEST(Subscriptions, ClientsKeepTheEventGroupTheyFirstGot) {
    // Groups are handed out in arrival order, so clients 1 to 10 get groups 1 to 10. Asking again
    // for clients 4 and 10 returns the group they already hold.
    for (std::uint8_t client = 1; client <= 10; ++client) {
        EXPECT_EQ(client, this->cache.getAndMAybeAllocateEventGroupForClient(uuidOf(client)));
    }
    EXPECT_EQ(4, this->cache.getAndMAybeAllocateEventGroupForClient(uuidOf(4)));
    EXPECT_EQ(10, this->cache.getAndMAybeAllocateEventGroupForClient(uuidOf(10)));
}

TYPED_TEST(Subscriptions, AnEleventhClientTakesTheLowestGroupNoSubscriptionUses) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> groupsInUse;
        std::uint8_t expected;
    };
    // With ten groups taken, the eleventh client gets the lowest group not named by an
    // element-wide record: groups {3, 7} in use give 1, groups {1, 2} give 3, and all ten in use
    // give 0.
    const Case cases[] = {
        {"groups 3 and 7 in use", {3, 7}, 1},
        {"groups 1 and 2 in use", {1, 2}, 3},
        {"no element-wide subscription", {}, 1},
        {"every group in use", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh cache for each case, built from the fixture's skeleton and logger, so allocation
        // starts again at group 1.
        typename TypeParam::Cache cache(this->skeleton, this->logger);
        for (std::uint8_t client = 1; client <= 10; ++client) {
            ASSERT_EQ(client, cache.getAndMAybeAllocateEventGroupForClient(uuidOf(client)));
        }
        for (auto group : c.groupsInUse) {
            // The record's client id uses the same number as its group, so each group counted as
            // in use belongs to the client that holds it.
            cache.addElementWideRecord(this->elementWide(group, 1, uuidOf(0x50), group));
        }
        EXPECT_EQ(c.expected, cache.getAndMAybeAllocateEventGroupForClient(uuidOf(11)));
        // A result of 0 means no group was taken, so there is nothing to ask for again.
        if (c.expected != 0) {
            // The slot changed hands: the newcomer keeps it.
            EXPECT_EQ(c.expected, cache.getAndMAybeAllocateEventGroupForClient(uuidOf(11)));
        }
    }
}

// Only resource-wide subscribers hear about creations and removals, each time with every element
// still stored. Updates reach only element-wide subscribers of the changed key, once per matching
// record.
TYPED_TEST(Subscriptions, ChangesAreSentToTheirSubscribers) {
    auto& cache = this->cache;
    const std::string multicast = TypeParam::kMulticast;
    const UUID subA = uuidOf(1, 0xAA);
    const UUID subB = uuidOf(2, 0xAA);

    // Creating key 1 before any record exists sends nothing, so the first expected event comes
    // from creating key 2 and already lists both elements.
    this->create(uuidOf(1), 10);  // nobody subscribed yet
    cache.addResourceWideRecord(this->resourceWide(7, 9));
    this->create(uuidOf(2), 20);
    cache.addElementWideRecord(this->elementWide(1, 1, uuidOf(1), 3));
    cache.addElementWideRecord(this->elementWide(1, 1, uuidOf(1), 3));  // twice: two records
    cache.addElementWideRecord(this->elementWide(2, 2, uuidOf(2), 5));
    EXPECT_EQ(0, this->update(uuidOf(1), 11));
    EXPECT_EQ(0, this->update(uuidOf(2), 21));
    EXPECT_EQ(0, cache.prepareRemover(uuidOf(1)).apply().code);
    this->create(uuidOf(1), 12);
    // Removing key 1 dropped its element-wide records, so updating the recreated key sends no
    // event.
    EXPECT_EQ(0, this->update(uuidOf(1), 13));  // its subscriptions went with the removed element
    EXPECT_EQ(0, cache.prepareRemover(std::vector<UUID>{uuidOf(1), uuidOf(2)}).apply().code);

    // Trace of the table: key 1 updated to 11 sends two identical unicast events on group 3, one
    // per duplicate record. Key 2 updated to 21 sends one on group 5. Removing 1 sends the
    // multicast with {2}/{21}, recreating 1 sends {1,2}/{12,21}, and the final removal sends an
    // empty multicast.
    const std::vector<SeenEvent> expected = {
        {multicast, std::nullopt, {uuidOf(1), uuidOf(2)}, {10, 20}},
        {this->unicast(3), subA, {uuidOf(1)}, {11}},
        {this->unicast(3), subA, {uuidOf(1)}, {11}},
        {this->unicast(5), subB, {uuidOf(2)}, {21}},
        {multicast, std::nullopt, {uuidOf(2)}, {21}},
        {multicast, std::nullopt, {uuidOf(1), uuidOf(2)}, {12, 21}},
        {multicast, std::nullopt, {}, {}},
    };
    // take() hands back the events recorded so far, and each field is compared so that a mismatch
    // names its index.
    const auto seen = this->events.take();
    ASSERT_EQ(expected.size(), seen.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].event, seen[i].event);
        EXPECT_EQ(expected[i].subscriptionId, seen[i].subscriptionId);
        EXPECT_EQ(expected[i].elements, seen[i].elements);
        EXPECT_EQ(expected[i].marks, seen[i].marks);
    }
}

TYPED_TEST(Subscriptions, UnsubscribingRemovesOnlyTheMatchingRecords) {
    auto& cache = this->cache;
    cache.addResourceWideRecord(this->resourceWide(1, 1));
    cache.addResourceWideRecord(this->resourceWide(1, 2));
    cache.addElementWideRecord(this->elementWide(1, 1, uuidOf(0x10), 1));
    cache.addElementWideRecord(this->elementWide(1, 1, uuidOf(0x20), 1));
    cache.addElementWideRecord(this->elementWide(2, 1, uuidOf(0x20), 2));

    // Removal answers true only when a matching record was removed, so a repeat or an unknown
    // record gives false. needToTriggerResourceEvent stays true while any resource-wide record is
    // left.
    EXPECT_TRUE(cache.removeResourceWideRecord(this->resourceWide(1, 1)));
    EXPECT_FALSE(cache.removeResourceWideRecord(this->resourceWide(1, 1)));
    EXPECT_FALSE(cache.removeResourceWideRecord(this->resourceWide(2, 2)));
    EXPECT_TRUE(cache.needToTriggerResourceEvent());
    EXPECT_TRUE(cache.removeResourceWideRecord(this->resourceWide(1, 2)));
    EXPECT_FALSE(cache.needToTriggerResourceEvent());

    // Client 1's subscription 1 goes from both keys; client 2's record stays.
    EXPECT_TRUE(cache.removeElementWideRecord(this->resourceWide(1, 1)));
    EXPECT_FALSE(cache.removeElementWideRecord(this->resourceWide(1, 1)));
    EXPECT_TRUE(cache.impl().needToTriggerElementEvent(uuidOf(0x10)).empty());
    const auto left = cache.impl().needToTriggerElementEvent(uuidOf(0x20));
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(uuidOf(2), left[0].getClientId());
    // Removal by key returns how many records went, so one for client 2's record and then zero.
    EXPECT_EQ(1u, cache.removeElementWideRecordByKey(uuidOf(0x20)));
    EXPECT_EQ(0u, cache.removeElementWideRecordByKey(uuidOf(0x20)));

    // Removing records never frees a group.
    EXPECT_EQ(1, cache.getAndMAybeAllocateEventGroupForClient(uuidOf(1)));
    EXPECT_EQ(2, cache.getAndMAybeAllocateEventGroupForClient(uuidOf(2)));
}

// A resource-wide record reports the nil UUID as its key and group 255. An element-wide record
// returns exactly the four values it was built with.
TEST(SubscriptionRecords, AResourceWideRecordHasNoKeyAndGroup255) {
    const tn::provider::NotificationsSubscriptionRecord resourceWide(uuidOf(1), uuidOf(2));
    EXPECT_EQ(UUID::nil(), resourceWide.getNotificationKey());
    EXPECT_EQ(255, resourceWide.getGroupId());
    const tn::provider::ParametersSubscriptionRecord elementWide(uuidOf(1), uuidOf(2), uuidOf(3), 4);
    EXPECT_EQ(uuidOf(1), elementWide.getClientId());
    EXPECT_EQ(uuidOf(2), elementWide.getSubscriptionId());
    EXPECT_EQ(uuidOf(3), elementWide.getParameterKey());
    EXPECT_EQ(4, elementWide.getGroupId());
}

}  // namespace
}  // namespace qev::testing
