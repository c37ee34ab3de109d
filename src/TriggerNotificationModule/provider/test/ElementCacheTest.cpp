/*
 * Typed tests that run once for each side listed in BothSides and check the element cache those
 * sides share. They cover ordered reads and 404 on missing keys, 409 on a second creation with the
 * same key, updates that store a new element, removal that goes past absent keys, and the runtime
 * errors thrown on misuse. They also check that the cache counts as configured only once both
 * hooks are set. Elements are made and changed through the fixture's create and update helpers,
 * which give each element a per-side mark, and TypeParam::markOf reads that mark back.
 */
#include "CacheFixture.h"

#include <stdexcept>

namespace qev::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// An empty subclass of the shared fixture, so that TYPED_TEST_SUITE can give each side its own
// instantiation, named by SideNames.
template <class Side>
class ElementCache : public CacheFixture<Side> {};
TYPED_TEST_SUITE(ElementCache, BothSides, SideNames);

// Runs the action and returns the message of any std::runtime_error it throws. Exceptions of other
// types pass out of the call and fail the test.
template <class F>
std::string errorOf(F&& action) {
    try {
        action();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    // Returned when nothing was thrown, so an EXPECT_EQ against an expected message fails with
    // readable text and the test keeps running.
    return "no error";
}

// An empty cache answers the whole-resource read with code 0 and no elements, but a read of one
// absent key gets 404.
TYPED_TEST(ElementCache, ReadsAnswerInKeyOrderOrNotFound) {
    auto& cache = this->cache;
    EXPECT_EQ(0, cache.getElements().code);
    EXPECT_TRUE(cache.getElements().elements.empty());
    EXPECT_EQ(404, cache.getByKey(uuidOf(1)).code);

    // The keys are inserted in reverse key order, so a result that kept insertion order would fail
    // the two checks below.
    this->create(uuidOf(0x90), 9);  // sorts after 0x10 only as an unsigned byte
    this->create(uuidOf(0x10), 1);
    const auto all = cache.getElements();
    ASSERT_EQ(2u, all.elements.size());
    EXPECT_EQ(uuidOf(0x10), all.elements[0]->getKey());
    EXPECT_EQ(uuidOf(0x90), all.elements[1]->getKey());

    // getByKeys answers in the order the keys were asked for and repeats an element for a
    // duplicate key. If any key is absent it answers 404 with no elements. An empty key list gives
    // code 0 and nothing.
    struct Case {
        std::vector<UUID> keys;
        std::uint16_t code;
        std::vector<std::uint32_t> marks;
    };
    // Trace of the first case: keys {0x90, 0x10} give marks {9, 1}, which is request order, while
    // getElements above gave 0x10 first.
    const Case cases[] = {
        {{uuidOf(0x90), uuidOf(0x10)}, 0, {9, 1}},
        {{uuidOf(0x10), uuidOf(0x10)}, 0, {1, 1}},
        {{uuidOf(0x10), uuidOf(0x55)}, 404, {}},
        {{}, 0, {}},
    };
    for (const auto& c : cases) {
        const auto found = cache.getByKeys(c.keys);
        EXPECT_EQ(c.code, found.code);
        std::vector<std::uint32_t> marks;
        for (const auto& element : found.elements) {
            marks.push_back(TypeParam::markOf(*element));
        }
        EXPECT_EQ(c.marks, marks);
    }

    // The reference combines the expected service id 0x6059, instance 1, this cache's resource id
    // and the element's key.
    const auto reference = cache.getByKey(uuidOf(0x10)).elements.at(0)->getReference();
    EXPECT_EQ(0x6059, reference.serviceId);
    EXPECT_EQ(1, reference.instanceId);
    EXPECT_EQ(cache.resourceId(), reference.resourceId);
    EXPECT_EQ(uuidOf(0x10), reference.key);
}

TYPED_TEST(ElementCache, ASecondCreationWithTheSameKeyIsAConflictAndLeavesTheFirst) {
    // The key is set in two ways here, through the prepareInitializer argument and through setId
    // on the second builder, and both end up on the same key.
    auto first = this->cache.prepareInitializer(uuidOf(1));
    TypeParam::mark(first, 1);
    const auto created = first.apply();
    EXPECT_EQ(0, created.code);
    EXPECT_EQ(std::optional<UUID>(uuidOf(1)), created.key);

    auto second = this->cache.prepareInitializer();
    second.setId(uuidOf(1));
    TypeParam::mark(second, 2);
    // The conflicting apply returns 409 with no key, and the stored element keeps mark 1 from the
    // first creation.
    const auto conflict = second.apply();
    EXPECT_EQ(409, conflict.code);
    EXPECT_FALSE(conflict.key.has_value());
    EXPECT_EQ(1u, this->markOf(uuidOf(1)));
}

TYPED_TEST(ElementCache, AnUpdateReplacesTheStoredElementButNoSnapshot) {
    this->create(uuidOf(1), 1);
    // before keeps the shared pointer read before the update. After the update it still shows mark
    // 1, so the update stores a new element rather than changing the one a caller already holds.
    const auto before = this->cache.getByKey(uuidOf(1)).elements.at(0);
    EXPECT_EQ(0, this->update(uuidOf(1), 2));
    EXPECT_EQ(2u, this->markOf(uuidOf(1)));
    EXPECT_EQ(1u, TypeParam::markOf(*before));

    // An updater moved to a key that is not stored finds nothing and changes nothing.
    auto target = this->cache.getByKey(uuidOf(1)).elements.at(0);
    // setId moves the updater to uuidOf(2), which is not stored, so apply answers 404 and does not
    // create that key.
    auto updater = this->cache.prepareUpdater(target);
    TypeParam::mark(updater.setId(uuidOf(2)), 3);
    EXPECT_EQ(404, updater.apply().code);
    EXPECT_EQ(2u, this->markOf(uuidOf(1)));
    EXPECT_EQ(404, this->cache.getByKey(uuidOf(2)).code);
}

TYPED_TEST(ElementCache, RemovalSkipsAbsentKeysWithTheResourcesCode) {
    this->create(uuidOf(1), 1);
    this->create(uuidOf(2), 2);
    // The code for a partly absent key list is defined per side. The present key 1 is still
    // removed, as the 404 that follows shows.
    EXPECT_EQ(TypeParam::kCodeWhenSomeKeyAbsent,
              this->cache.prepareRemover(std::vector<UUID>{uuidOf(1), uuidOf(9)}).apply().code);
    EXPECT_EQ(404, this->cache.getByKey(uuidOf(1)).code);
    EXPECT_EQ(TypeParam::kCodeWhenSomeKeyAbsent, this->cache.prepareRemover(uuidOf(9)).apply().code);
    // Removing the last stored key succeeds with 0 and leaves the cache empty.
    EXPECT_EQ(0, this->cache.prepareRemover(uuidOf(2)).apply().code);
    EXPECT_TRUE(this->cache.getElements().elements.empty());
}

TYPED_TEST(ElementCache, MisuseThrowsTheProviderError) {
    this->create(uuidOf(1), 1);
    // A remover with no keys throws only when applied, and the stored element survives.
    auto emptyRemover = this->cache.prepareRemover(std::vector<UUID>{});
    EXPECT_EQ("OVQ runtime_error: empty operation", errorOf([&] { emptyRemover.apply(); }));
    EXPECT_EQ(0, this->cache.getByKey(uuidOf(1)).code);

    // A default-constructed pointer, so it holds null. prepareUpdater throws when it is prepared,
    // not later at apply.
    std::shared_ptr<typename TypeParam::Cache::Element> noTarget;
    EXPECT_EQ("OVQ runtime_error: invalid target", errorOf([&] { this->cache.prepareUpdater(noTarget); }));

    auto initializer = this->cache.prepareInitializer(uuidOf(2));
    auto movedTo = std::move(initializer);
    // Only the common message prefix is checked for the moved-from initializer. The moved-to
    // builder keeps the key and applies with 0.
    EXPECT_THAT(errorOf([&] { initializer.apply(); }), StartsWith("OVQ runtime_error: "));
    EXPECT_EQ(0, movedTo.apply().code);
}

TYPED_TEST(ElementCache, TheHooksAreStoredAndConfigureTheCacheOnlyTogether) {
    using Handler = typename TypeParam::Cache::Handler;
    using Validator = typename TypeParam::Cache::Validator;
    // The handler mock type is picked at compile time from the side, because the two handler
    // interfaces differ.
    std::conditional_t<std::is_same_v<TypeParam, NotificationsSide>, MockNotificationsHandler, MockParametersHandler>
        handler;
    MockSubscriptionValidator<typename TypeParam::Cache> validator;

    EXPECT_EQ(nullptr, this->cache.handler());
    EXPECT_FALSE(this->cache.impl().configured());
    this->cache.setResourceHandler(handler);
    // Cast to the interface type, because handler() returns an interface pointer and the addresses
    // are compared as such.
    EXPECT_EQ(static_cast<Handler*>(&handler), this->cache.handler());
    EXPECT_FALSE(this->cache.impl().configured());
    // configured() turns true only after this second setter. Setting the handler alone left it
    // false.
    this->cache.setResourceSubscriptionValidator(validator);
    EXPECT_EQ(static_cast<Validator*>(&validator), this->cache.validator());
    EXPECT_TRUE(this->cache.impl().configured());
    // The cache hands back the same logger object the fixture built it with.
    EXPECT_EQ(&this->logger, this->cache.getLogger());
}

}  // namespace
}  // namespace qev::testing
