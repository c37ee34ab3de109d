/*
 * Checks the three diagnosis status sets and the clamp-15 state through their public methods. Each
 * set keeps records of what is currently wrong: by service id for timeouts, and by service and
 * method id for errors and implausibility. Each setter returns true only when the set of records
 * changed. The static mapping helpers decide which statuses count as active. Clamp15State takes a
 * function that returns the current time, and the fixture below points it at a member the tests
 * move forward by hand.
 */
#include "DiagnosisModule/Clamp15State.h"
#include "DiagnosisModule/ServiceErrorStatus.h"
#include "DiagnosisModule/ServiceImplausibleStatus.h"
#include "DiagnosisModule/ServiceTimeoutStatus.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>
#include <tq/testing/ServiceEvents.h>

namespace qev::diag {
namespace {

using tq::testing::timeoutEvent;
using tq::testing::errorEvent;

using Status = tq::ServiceErrorStatus;
using tq::ServiceTimeout;
using namespace std::chrono_literals;

// Copies the service ids in the order getRecords gives them, so a test can compare the order as
// one vector.
std::vector<std::uint16_t> serviceIds(const ServiceTimeoutStatus& set) {
    std::vector<std::uint16_t> ids;
    for (const auto& record : set.getRecords()) {
        ids.push_back(record.serviceId);
    }
    return ids;
}

TEST(ServiceTimeoutStatus, AServiceStaysWithItsFirstTimeoutUntilItIsBack) {
    ServiceTimeoutStatus set;
    // Service 7 is not yet recorded, so its first timeout adds it and reports a change.
    EXPECT_TRUE(set.setServiceTimeoutStatus(timeoutEvent(ServiceTimeout::INITIAL_SERVICE_TIMEOUT, 7)));
    // A second timeout kind for a service already recorded is no change, and the stored kind stays
    // the first one.
    EXPECT_FALSE(set.setServiceTimeoutStatus(timeoutEvent(ServiceTimeout::GENERAL_SERVICE_TIMEOUT, 7)));
    ASSERT_EQ(set.getMissingServicesCount(), 1u);
    EXPECT_EQ(set.getRecords().front().timeout, ServiceTimeout::INITIAL_SERVICE_TIMEOUT);

    // Service 8 was never recorded, so a status meaning present has nothing to remove and reports
    // false.
    EXPECT_FALSE(set.setServiceTimeoutStatus(timeoutEvent(ServiceTimeout::SERVICE_AVAILABLE, 8)));
    // NO_INFORMATION is not a missing status, so it removes service 7 just as SERVICE_AVAILABLE
    // would.
    EXPECT_TRUE(set.setServiceTimeoutStatus(timeoutEvent(ServiceTimeout::NO_INFORMATION, 7)));
    EXPECT_EQ(set.getMissingServicesCount(), 0u);
    // clear reports whether it removed anything, and the set is already empty here.
    EXPECT_FALSE(set.clear());
}

TEST(ServiceTimeoutStatus, RemovingTheMiddleServiceKeepsTheOthersInOrder) {
    ServiceTimeoutStatus set;
    for (std::uint16_t id : {1, 2, 3}) {
        set.setServiceTimeoutStatus(timeoutEvent(ServiceTimeout::GENERAL_SERVICE_TIMEOUT, id));
    }
    // The ids were added as 1, 2, 3, so removing 2 must leave 1 before 3.
    EXPECT_TRUE(set.setServiceTimeoutStatus(timeoutEvent(ServiceTimeout::SERVICE_AVAILABLE, 2)));
    EXPECT_EQ(serviceIds(set), (std::vector<std::uint16_t>{1, 3}));
    EXPECT_TRUE(set.clear());
    EXPECT_EQ(set.getMissingServicesCount(), 0u);
}

TEST(ServiceTimeoutStatus, OnlyTheTwoTimeoutKindsMeanMissing) {
    EXPECT_FALSE(ServiceTimeoutStatus::mapTimeoutToMissingStatus(ServiceTimeout::NO_INFORMATION));
    EXPECT_TRUE(ServiceTimeoutStatus::mapTimeoutToMissingStatus(ServiceTimeout::INITIAL_SERVICE_TIMEOUT));
    EXPECT_TRUE(ServiceTimeoutStatus::mapTimeoutToMissingStatus(ServiceTimeout::GENERAL_SERVICE_TIMEOUT));
    EXPECT_FALSE(ServiceTimeoutStatus::mapTimeoutToMissingStatus(ServiceTimeout::SERVICE_AVAILABLE));
    // A value outside the named kinds does not count as missing either.
    EXPECT_FALSE(ServiceTimeoutStatus::mapTimeoutToMissingStatus(static_cast<ServiceTimeout>(9)));
}

TEST(ServiceErrorStatus, EachMethodOfAServiceIsARecordOfItsOwn) {
    ServiceErrorStatus set;
    EXPECT_TRUE(set.setServiceErrorStatus(errorEvent(Status::ERROR, 3, 1)));
    EXPECT_TRUE(set.setServiceErrorStatus(errorEvent(Status::ERROR, 3, 2)));
    // Repeating the ERROR of method 2 is no change.
    EXPECT_FALSE(set.setServiceErrorStatus(errorEvent(Status::ERROR, 3, 2)));
    // NO_ERROR on method 1 removes only that record and keeps method 2 of the same service.
    EXPECT_TRUE(set.setServiceErrorStatus(errorEvent(Status::NO_ERROR, 3, 1)));
    ASSERT_EQ(set.getErrorServiceMethodsCount(), 1u);
    EXPECT_EQ(set.getRecords().front().methodId, 2u);
}

TEST(ServiceErrorStatus, EveryStatusButErrorRemovesTheMethod) {
    for (auto status : {Status::INITIAL_NO_INFORMATION, Status::NO_INFORMATION,
                        Status::NO_ERROR, static_cast<Status>(7)}) {
        ServiceErrorStatus set;
        set.setServiceErrorStatus(errorEvent(Status::ERROR, 3, 1));
        // Each status other than ERROR, including the unnamed value 7, removes the method and
        // reports a change; the repeat on the next line finds nothing left to remove.
        EXPECT_TRUE(set.setServiceErrorStatus(errorEvent(status, 3, 1))) << static_cast<int>(status);
        EXPECT_FALSE(set.setServiceErrorStatus(errorEvent(status, 3, 1))) << static_cast<int>(status);
        EXPECT_FALSE(ServiceErrorStatus::isErrorActive(status));
    }
    EXPECT_TRUE(ServiceErrorStatus::isErrorActive(Status::ERROR));
}

TEST(ServiceImplausibleStatus, ImplausibleAddsAndNotImplausibleRemoves) {
    ServiceImplausibleStatus set;
    tq::ServiceImplausibleEvent event;
    event.serviceId = 0x8001;
    event.methodId = 2;
    event.status = tq::ServiceImplausibleStatus::IMPLAUSIBLE;
    EXPECT_TRUE(set.setServiceImplausibleStatus(event));
    // The same service and method reported implausible a second time adds no record.
    EXPECT_FALSE(set.setServiceImplausibleStatus(event));
    EXPECT_EQ(set.getImplausibleServiceMethodsCount(), 1u);
    event.status = tq::ServiceImplausibleStatus::NOT_IMPLAUSIBLE;
    EXPECT_TRUE(set.setServiceImplausibleStatus(event));
    EXPECT_EQ(set.getImplausibleServiceMethodsCount(), 0u);
    EXPECT_TRUE(ServiceImplausibleStatus::isImplausibleActive(tq::ServiceImplausibleStatus::IMPLAUSIBLE));
    EXPECT_FALSE(ServiceImplausibleStatus::isImplausibleActive(tq::ServiceImplausibleStatus::NO_INFORMATION));
}

/// A clamp-15 state on a clock the test moves.
class Clamp15StateTest : public ::testing::Test {
protected:
    // The clock starts one hour after its epoch.
    Clamp15State::Clock::time_point now{std::chrono::hours(1)};
    // The lambda reads now on each call, so assigning to now moves the state's clock.
    Clamp15State state{[this] { return now; }};
};

TEST_F(Clamp15StateTest, UnknownCountsAsOnAndOnlyTheOnOffViewIsAChange) {
    // Before any update, the state reports off.
    EXPECT_EQ(state.getClamp15Status(), std::optional<bool>(false));
    // Unknown counts as on, so going from off to unknown is a change and stamps the on time with
    // now.
    EXPECT_TRUE(state.setClamp15Status(std::nullopt));
    const auto since = state.getClamp15ConsideredOnTimepoint();
    ASSERT_EQ(since, std::optional<Clamp15State::Clock::time_point>(now));

    now += 100ms;
    // 100 ms later, true is still on in the on/off view, so it reports no change and the on time
    // stays at the moment unknown arrived.
    EXPECT_FALSE(state.setClamp15Status(true));
    EXPECT_EQ(state.getClamp15ConsideredOnTimepoint(), since);
    EXPECT_FALSE(state.setClamp15Status(true));
    EXPECT_FALSE(state.setClamp15Status(std::nullopt));
    // The raw value is still stored: the last update was unknown, so the status reads nullopt
    // although no change was reported.
    EXPECT_EQ(state.getClamp15Status(), std::nullopt);

    // Off leaves the on view, so it reports a change and clears the on time.
    EXPECT_TRUE(state.setClamp15Status(false));
    EXPECT_EQ(state.getClamp15ConsideredOnTimepoint(), std::nullopt);
    EXPECT_FALSE(state.setClamp15Status(false));
}

TEST_F(Clamp15StateTest, OnTimeCountsFromTheMomentClampFifteenCameOn) {
    EXPECT_FALSE(state.isClamp15ConsideredOnForLongerThan(0ms));
    state.setClamp15Status(true);
    EXPECT_FALSE(state.isClamp15ConsideredOnForLongerThan(5000ms));
    now += 4999ms;
    EXPECT_FALSE(state.isClamp15ConsideredOnForLongerThan(5000ms));
    now += 1ms;
    // At exactly 5000 ms elapsed the check already holds, so reaching the limit counts as longer
    // than it.
    EXPECT_TRUE(state.isClamp15ConsideredOnForLongerThan(5000ms));
    state.setClamp15Status(false);
    now += 10000ms;
    // Once clamp 15 is off, elapsed time no longer counts, however long ago it came on.
    EXPECT_FALSE(state.isClamp15ConsideredOnForLongerThan(5000ms));
}

}  // namespace
}  // namespace qev::diag
