/*
 * Checks, for error and for implausible statuses alike, when the ACC service client passes a filed
 * status on to its callback. Each case files some statuses first, clears what they reported, then
 * files one more status and expects it to be reported exactly once or not at all. The fixture
 * records each callback into one list per kind, so a report under the wrong kind shows up as a
 * non-empty list for the other kind. A separate test checks the slot that each method id maps to.
 */
#include <ConditionCheckerModule/clients/ServiceClientACCAraImpl.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace {

using qev::ServiceClientACC;

// Statuses by number: 0 initial no information, 1 no information, 2 error (implausible),
// 3 no error (not implausible). Method ids: 0 unknown, 1 notifications; others fall to slot 0.
struct Filing {
    std::uint8_t status;
    tq::ServiceMethodId methodId;
};

struct StatusCase {
    std::string name;
    std::vector<Filing> before;
    Filing next;
    // Whether filing next after the before filings must produce exactly one report carrying next's
    // status and method id.
    bool reported;
};

enum class Kind { Error, Implausible };

// What the client reported, status and method id, of one kind.
struct Report {
    std::uint8_t status;
    tq::ServiceMethodId methodId;
    bool operator==(const Report& other) const { return status == other.status && methodId == other.methodId; }
};

class StatusRule : public ::testing::TestWithParam<std::tuple<StatusCase, Kind>> {
protected:
    StatusRule() {
        // Every error report must carry service id 0x6010 and transaction id 17, which file passes
        // on each call.
        client_.setErrorCallback([this](const tq::TransactionId& tid, const tq::ServiceErrorEvent& event) {
            errors_.push_back({static_cast<std::uint8_t>(event.status), event.methodId});
            EXPECT_EQ(0x6010, event.serviceId);
            EXPECT_EQ(17u, tid.getValue());
        });
        client_.setImplausibleCallback([this](const tq::TransactionId&, const tq::ServiceImplausibleEvent& event) {
            implausibles_.push_back({static_cast<std::uint8_t>(event.status), event.methodId});
        });
        client_.initialize();
    }

    void file(Kind kind, Filing filing) {
        if (kind == Kind::Error) {
            client_.updateErrorStatus(17, static_cast<tq::ServiceErrorStatus>(filing.status), filing.methodId);
        } else {
            client_.updateImplausibleStatus(17, static_cast<tq::ServiceImplausibleStatus>(filing.status),
                                            filing.methodId);
        }
    }

    qev::ServiceClientACCAraImpl client_;
    std::vector<Report> errors_;
    std::vector<Report> implausibles_;
};

TEST_P(StatusRule, ReportsByTheRule) {
    const auto& [statusCase, kind] = GetParam();
    for (const auto& filing : statusCase.before) {
        file(kind, filing);
    }
    // Only the chosen kind's list is cleared, so the other kind's list must stay empty across the
    // before filings as well as the last one.
    auto& reports = kind == Kind::Error ? errors_ : implausibles_;
    const auto& others = kind == Kind::Error ? implausibles_ : errors_;
    reports.clear();

    file(kind, statusCase.next);

    if (statusCase.reported) {
        EXPECT_EQ((std::vector<Report>{{statusCase.next.status, statusCase.next.methodId}}), reports);
    } else {
        EXPECT_TRUE(reports.empty());
    }
    EXPECT_TRUE(others.empty()) << "the two kinds keep their own arrays";
}

const auto N = ServiceClientACC::METHOD_ID__NOTIFICATIONS;

INSTANTIATE_TEST_SUITE_P(
    Cases, StatusRule,
    ::testing::Combine(
        ::testing::Values(
            StatusCase{"BadIsReportedEveryTime", {{2, N}}, {2, N}, true},
            StatusCase{"FirstGoodIsDropped", {}, {3, N}, false},
            StatusCase{"DroppedGoodLeavesTheInitialState", {{3, N}}, {0, N}, false},
            StatusCase{"NoInformationAfterTheInitialStateIsReported", {}, {1, N}, true},
            StatusCase{"RepeatedNoInformationIsDropped", {{1, N}}, {1, N}, false},
            StatusCase{"GoodAfterBadIsReported", {{2, N}}, {3, N}, true},
            StatusCase{"RepeatedGoodIsDropped", {{2, N}, {3, N}}, {3, N}, false},
            StatusCase{"GoodAfterNoInformationIsReported", {{1, N}}, {3, N}, true},
            StatusCase{"FieldsAndUnknownKeepOwnSlots", {{1, 0}}, {1, N}, true},
            StatusCase{"UnknownIdsShareSlotZero", {{1, 0}}, {1, 0xFFFF}, false},
            StatusCase{"UnknownIdIsReportedWithItsOwnId", {}, {1, 2}, true}),
        ::testing::Values(Kind::Error, Kind::Implausible)),
    [](const auto& tested) {
        // Names come out as, for example, BadIsReportedEveryTime_Error and
        // BadIsReportedEveryTime_Implausible.
        return std::get<0>(tested.param).name + (std::get<1>(tested.param) == Kind::Error ? "_Error" : "_Implausible");
    });

// Only id 1 has its own slot; ids 0, 2 and 0xFFFF all land in slot 0.
TEST(StatusSlots, MethodIdsMapToTheirSlotOrZero) {
    qev::ServiceClientACCAraImpl client;
    EXPECT_EQ(0u, client.mapMethodIdToArrayIndex(0));
    EXPECT_EQ(1u, client.mapMethodIdToArrayIndex(1));
    EXPECT_EQ(0u, client.mapMethodIdToArrayIndex(2));
    EXPECT_EQ(0u, client.mapMethodIdToArrayIndex(0xFFFF));
}

}  // namespace
