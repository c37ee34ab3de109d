/*
 * Runs four writer threads and two reader threads against one cache of each resource. Each writer
 * takes an event group for its own client, then for each of its 25 keys creates the element, adds
 * an element-wide record, updates it and removes the odd-indexed ones. The readers sample
 * snapshots until the writers finish. Afterwards the test checks the readers' findings, the groups
 * handed out, the surviving elements and the number of events of each name.
 */
#include "CacheFixture.h"

#include <algorithm>
#include <map>
#include <set>
#include <thread>

namespace qev::testing {
namespace {

template <class Side>
class CacheUnderConcurrency : public CacheFixture<Side> {};
TYPED_TEST_SUITE(CacheUnderConcurrency, BothSides, SideNames);

// Writers on several threads create, subscribe to, update and remove their own elements while
// readers take snapshots; every change must arrive whole and every event exactly once.
TYPED_TEST(CacheUnderConcurrency, ConcurrentWritersAndReadersSeeConsistentElements) {
    constexpr int kWriters = 4;
    constexpr int kElements = 25;
    // 25 / 2 = 12 odd indices (1, 3, …, 23), which leaves 13 elements per writer.
    constexpr int kRemovedPerWriter = kElements / 2;  // the odd ones
    constexpr std::uint32_t kUpdated = 1000;
    auto& cache = this->cache;
    cache.addResourceWideRecord(typename TypeParam::Record(uuidOf(0xEE), uuidOf(0xEE, 1)));

    std::atomic<bool> writing{true};
    std::atomic<int> inconsistentReads{0};
    std::vector<std::uint8_t> groups(kWriters);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            const UUID client = uuidOf(static_cast<std::uint8_t>(w + 1), 0xCC);
            // Each writer gets its group before creating any element. The final check expects
            // exactly the set {1, 2, 3, 4}, so no two writers may share a group.
            groups[w] = cache.getAndMAybeAllocateEventGroupForClient(client);
            for (int i = 0; i < kElements; ++i) {
                // Byte 0 is the writer number plus one and byte 15 the index, so keys never
                // collide across writers and a reader can recover the index from the key.
                const UUID key = uuidOf(static_cast<std::uint8_t>(w + 1), static_cast<std::uint8_t>(i));
                this->create(key, static_cast<std::uint32_t>(i));
                // Client and subscription id are both the writer's client, whose byte 0 is the
                // writer's number. The event check at the end relies on that to pair a
                // subscription with its element.
                cache.addElementWideRecord(typename TypeParam::Record(client, client, key, groups[w]));
                EXPECT_EQ(0, this->update(key, kUpdated + i));
                if (i % 2 == 1) {
                    EXPECT_EQ(0, cache.prepareRemover(key).apply().code);
                }
            }
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            while (writing.load()) {
                const auto all = cache.getElements().elements;
                for (std::size_t i = 0; i < all.size(); ++i) {
                    const auto mark = TypeParam::markOf(*all[i]);
                    // The mark must be the index or the index plus 1000. For example, uuidOf(3, 7)
                    // may read 7 or 1007, and any other value means a change was seen half
                    // applied. A snapshot must also list keys in strictly increasing order.
                    const auto index = all[i]->getKey().bytes()[15];
                    if ((i > 0 && !(all[i - 1]->getKey() < all[i]->getKey())) ||
                        (mark != index && mark != kUpdated + index)) {
                        ++inconsistentReads;
                    }
                }
            }
        });
    }
    // Writers are the first kWriters threads. writing turns false only after all of them have
    // joined, so the readers sample throughout the whole write phase.
    for (int w = 0; w < kWriters; ++w) {
        threads[w].join();
    }
    writing.store(false);
    for (std::size_t t = kWriters; t < threads.size(); ++t) {
        threads[t].join();
    }

    EXPECT_EQ(0, inconsistentReads.load());
    EXPECT_EQ((std::set<std::uint8_t>{1, 2, 3, 4}), std::set<std::uint8_t>(groups.begin(), groups.end()));
    const auto left = cache.getElements().elements;
    // 4 × (25 − 12) = 52 elements remain: the even indices of each writer.
    ASSERT_EQ(static_cast<std::size_t>(kWriters * (kElements - kRemovedPerWriter)), left.size());
    for (const auto& element : left) {
        // Every survivor must hold its updated mark, 1000 plus its index.
        EXPECT_EQ(kUpdated + element->getKey().bytes()[15], TypeParam::markOf(*element));
    }

    std::map<std::string, int> perEvent;
    for (const auto& seen : this->events.take()) {
        ++perEvent[seen.event];
        // An event with a subscription id must carry exactly one element, and that element's byte
        // 0 must equal the subscription's. So each writer's group received only the writer's own
        // elements.
        if (seen.subscriptionId) {
            EXPECT_EQ(1u, seen.elements.size());
            EXPECT_EQ(seen.subscriptionId->bytes()[0], seen.elements.front().bytes()[0]);
        }
    }
    // 4 × 25 + 4 × 12 = 148 multicast events in all. Each writer's unicast group must count 25.
    EXPECT_EQ(kWriters * kElements + kWriters * kRemovedPerWriter, perEvent[TypeParam::kMulticast]);
    for (int w = 0; w < kWriters; ++w) {
        EXPECT_EQ(kElements, perEvent[TypeParam::kUnicastPrefix + std::to_string(groups[w])]);
    }
}

}  // namespace
}  // namespace qev::testing
