/*
 * Tests FieldStore on Odometry speed records. update compares the new records with the stored
 * ones; only when they differ does it store them and hand the callback a copy of its own, and its
 * return value says whether this happened. The parameterised cases fix the rule of change: order
 * does not count, but multiplicity, length and every member do. An absent value differs from zero,
 * NaN never equals itself, and +0 equals -0. The other tests cover a callback that throws, reset
 * forgetting the content, and the split steps isChanged, apply and trigger running beside update
 * on another thread.
 */
#include <ConditionCheckerModule/clients/FieldStore.h>
#include <ConditionCheckerModule/records/OdometryRecords.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// A record with an integer and a floating-point member, enough for every kind of change.
using Record = qev::Odometry_Speeds;
using Records = std::vector<Record>;
using Store = qev::clients::FieldStore<Record>;

// Takes each member as an optional, so a case can leave either one absent.
Record speed(std::optional<std::uint32_t> type, std::optional<float> value) {
    Record record;
    record.type = type;
    record.value = value;
    return record;
}

// A record holding NaN never compares equal, not even to an identical record.
const float nan = std::numeric_limits<float>::quiet_NaN();
const Record a = speed(1, 10.0F);
const Record b = speed(2, 20.0F);
const Record c = speed(3, 30.0F);

// One parameterised case: the content stored first, if any, the next update, and whether that
// update must count as a change.
struct ChangeCase {
    std::string name;
    std::optional<Records> stored;  // absent: nothing stored yet
    Records next;
    bool changed;
};

class ContentChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(ContentChange, ChangedContentIsStoredAndDeliveredOnce) {
    Store store;
    // The callback is registered only after this priming update, so only the update under test can
    // deliver.
    if (GetParam().stored) {
        store.update(*GetParam().stored);
    }
    std::vector<std::shared_ptr<Records>> delivered;
    store.setCallback([&](std::shared_ptr<Records> records) { delivered.push_back(std::move(records)); });

    // update must report a change exactly when the case expects one.
    EXPECT_EQ(GetParam().changed, store.update(GetParam().next));

    if (GetParam().changed) {
        ASSERT_EQ(1u, delivered.size());
        ASSERT_NE(nullptr, delivered[0]);
        EXPECT_EQ(GetParam().next.size(), delivered[0]->size());
        EXPECT_EQ(GetParam().next.size(), store.current()->size());
    } else {
        EXPECT_TRUE(delivered.empty());
    }
}

// Equal content in another order is no change, but the counts of equal records matter. For
// example, {a,a,b} against {a,b,b} has the same members and length, yet a occurs twice against
// once, so it is a change.
INSTANTIATE_TEST_SUITE_P(
    Cases, ContentChange,
    ::testing::Values(
        ChangeCase{"FirstEmptyContentCounts", std::nullopt, {}, true},
        ChangeCase{"FirstContentCounts", std::nullopt, {a}, true},
        ChangeCase{"EmptyAgainstEmpty", Records{}, {}, false},
        ChangeCase{"EmptyAfterContent", Records{a}, {}, true},
        ChangeCase{"SameOrder", Records{a, b}, {a, b}, false},
        ChangeCase{"OtherOrder", Records{a, b, c}, {c, a, b}, false},
        ChangeCase{"OtherOrderAfterCommonPrefix", Records{a, b, c}, {a, c, b}, false},
        ChangeCase{"MultiplicityCounts", Records{a, a, b}, {a, b, b}, true},
        ChangeCase{"DoubleAgainstSingleWithOther", Records{a, b}, {a, a}, true},
        ChangeCase{"AnotherLength", Records{a}, {a, a}, true},
        ChangeCase{"OneMemberDiffers", Records{a, b}, {a, speed(2, 21.0F)}, true},
        ChangeCase{"AbsentDiffersFromZero", Records{speed(1, std::nullopt)}, {speed(1, 0.0F)}, true},
        ChangeCase{"AllAbsentEqualsAllAbsent", Records{speed({}, {})}, {speed({}, {})}, false},
        ChangeCase{"NaNAlwaysCounts", Records{speed(1, nan)}, {speed(1, nan)}, true},
        ChangeCase{"NaNCountsInAnyOrder", Records{a, speed(1, nan)}, {speed(1, nan), a}, true},
        ChangeCase{"ZeroEqualsNegativeZero", Records{speed(1, 0.0F)}, {speed(1, -0.0F)}, false}),
    [](const auto& tested) { return tested.param.name; });

// Each delivery is a copy that belongs to the consumer.
TEST(FieldStore, EachDeliveryIsTheConsumersOwnCopy) {
    Store store;
    std::vector<std::shared_ptr<Records>> delivered;
    store.setCallback([&](std::shared_ptr<Records> records) { delivered.push_back(std::move(records)); });

    store.update({a});
    // The consumer changes its own delivery; the assertions below show that neither the store nor
    // the next delivery sees this.
    delivered[0]->push_back(c);
    store.update({b});

    ASSERT_EQ(2u, delivered.size());
    EXPECT_EQ((Records{a, c}), *delivered[0]) << "a later update leaves an earlier delivery alone";
    EXPECT_EQ((Records{b}), *delivered[1]);
    EXPECT_EQ((Records{b}), *store.current()) << "the consumer's changes do not reach the stored records";
}

// The first call of the callback throws, and update passes the exception on.
TEST(FieldStore, AConsumerThatThrowsGetsTheSameContentAgain) {
    Store store;
    int calls = 0;
    store.setCallback([&](std::shared_ptr<Records>) {
        if (++calls == 1) {
            throw std::runtime_error("queue full");
        }
    });

    EXPECT_THROW(store.update({a}), std::runtime_error);
    // Because the callback failed, nothing was stored; the identical second update therefore still
    // counts as a change and reaches the callback.
    EXPECT_EQ(nullptr, store.current()) << "nothing is kept that the consumer did not take";
    EXPECT_TRUE(store.update({a}));
    EXPECT_EQ(2, calls);
}

TEST(FieldStore, AfterAResetEqualContentIsDeliveredAgain) {
    Store store;
    int calls = 0;
    store.setCallback([&](std::shared_ptr<Records>) { ++calls; });
    store.update({a});

    // reset forgets the stored content, so equal records count as new again.
    store.reset();

    EXPECT_EQ(nullptr, store.current());
    EXPECT_TRUE(store.update({a}));
    EXPECT_EQ(2, calls);
}

// The client's own steps of an update (is…Changed, apply…Changes, trigger…Callback) run beside
// the receptions of the platform's event thread: each takes the data mutex. (They used to reach
// the stored records without it; the sanitizer builds catch such a race here.)
TEST(FieldStore, TheStepsOfAnUpdateTakeTheDataMutexBesideAReception) {
    Store store;
    int delivered = 0;
    store.setCallback([&](std::shared_ptr<Records>) { ++delivered; });
    // The reception thread alternates between {a} and {a,b}, so each of its updates is a change.
    // Meanwhile the main thread pushes {c} through the split steps, so both paths reach the stored
    // records at the same time.
    std::thread reception([&] {
        for (int round = 0; round < 2000; ++round) {
            store.update(round % 2 == 0 ? Records{a} : Records{a, b});
        }
    });
    for (int round = 0; round < 2000; ++round) {
        if (store.isChanged({c})) {
            store.apply({c});
            store.trigger();
        }
    }
    reception.join();

    const auto last = store.current();
    ASSERT_NE(nullptr, last);
    // Whichever path ran last, at least one record is stored.
    EXPECT_LE(1u, last->size());
    // Each of the 2000 updates and each of the 2000 triggers delivers at most once, so 4000 bounds
    // the count.
    EXPECT_GE(4000, delivered);
}

}  // namespace
