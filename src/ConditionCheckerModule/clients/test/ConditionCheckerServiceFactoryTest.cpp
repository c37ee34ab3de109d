/*
 * Checks that the Ara factory hands out one shared client per service in the vehicle-services
 * table, and that it owns none of them. handouts expands the table into one block per service.
 * Each block asks for the client twice, resets both pointers, and then reads the client through a
 * raw pointer, recording what it found in a Handout. The test takes two rounds from two factory
 * instances and compares them by table order, which shows the clients are process-wide.
 */
#include <ConditionCheckerModule/ConditionCheckerServiceFactoryAraImpl.h>
#include <ConditionCheckerModule/clients/VehicleServiceClientBases.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Odometry's slot hands out the polling client's base like any other.
static_assert(std::is_same_v<decltype(std::declval<qev::ConditionCheckerServiceFactoryBase&>().createOdometryService()),
                             std::shared_ptr<qev::ServiceClientOdometry>>);

// One row per service: what the two pointers showed, and what the client reported once both were
// gone.
struct Handout {
    std::string service;
    bool sameObject;
    // The sum of both pointers' use counts. Two equal pointers that shared a control block would
    // give at least 2 + 2 = 4, so 2 means each pointer holds a count of 1 in a block of its own.
    long useCounts;
    std::uint16_t reportedId;
    // Taken from the table's serviceId column, so that it can be compared with what the client
    // itself reports.
    std::uint16_t tableId;
    int status;
    // Starts true, and each field of the service can only turn it false.
    bool nothingStored;
    // The client's address, compared across the two rounds.
    const void* object;
};

// Two pointers of each service, what they point at, and the client once both are gone.
std::vector<Handout> handouts(const qev::ConditionCheckerServiceFactoryBase& factory) {
    std::vector<Handout> result;
// Opens one block per service. Both pointers are reset before the client is read through the raw
// pointer, so a sensible id read afterwards shows the client outlived its handouts.
#define VEHICLE_SERVICE(Svc, svc, SVC, index, serviceId, access)              \
    {                                                                         \
        auto first = factory.create##Svc##Service();                          \
        auto second = factory.create##Svc##Service();                         \
        Handout h{#Svc, first.get() == second.get(), first.use_count() + second.use_count(), 0, serviceId, 0, true, first.get()}; \
        auto* client = first.get();                                           \
        first.reset();                                                        \
        second.reset();                                                       \
        h.reportedId = client->getServiceId();                                 \
        h.status = client->getStatus();
// Expands once per field of the open service; a field that already holds records clears
// nothingStored.
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) \
        h.nothingStored = h.nothingStored && client->getCurrent##Field() == nullptr;
// Closes the service's block after its last field has been checked.
#define VEHICLE_SERVICE_END(Svc, svc) \
        result.push_back(h);          \
    }
#include <kpx/services/VehicleServices.def>
    return result;
}

// The first round uses a factory held by a shared_ptr, which is destroyed before the second round
// uses a temporary factory.
TEST(ConditionCheckerServiceFactory, HandsOutTheSameProcessWideClientsWithoutOwningThem) {
    auto factory = std::make_shared<qev::ConditionCheckerServiceFactoryAraImpl>();
    const auto firstRound = handouts(*factory);
    factory.reset();
    const auto secondRound = handouts(qev::ConditionCheckerServiceFactoryAraImpl());

    // The table is expected to yield 48 services, and checking the size keeps the index loop below
    // within both vectors.
    ASSERT_EQ(48u, firstRound.size());
    for (const auto& h : firstRound) {
        SCOPED_TRACE(h.service);
        EXPECT_TRUE(h.sameObject);
        EXPECT_EQ(2, h.useCounts) << "each pointer has a control block of its own";
        EXPECT_EQ(h.tableId, h.reportedId) << "and the client outlived both";
        EXPECT_EQ(0, h.status);
        EXPECT_TRUE(h.nothingStored);
    }
    ASSERT_EQ(48u, secondRound.size());
    // Both rounds follow table order, so rows with the same index belong to the same service.
    for (std::size_t i = 0; i < firstRound.size(); ++i) {
        EXPECT_EQ(firstRound[i].object, secondRound[i].object) << "another factory hands out the same clients";
    }
}

}  // namespace
