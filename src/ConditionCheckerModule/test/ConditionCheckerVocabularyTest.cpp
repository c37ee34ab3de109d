/*
 * Checks the module's vocabulary at compile time and at run time. The service and resource
 * enumerations are pinned by count, underlying type and selected values, and each resource's
 * record type is checked in both directions. A parameterised suite compares how enumerations and
 * messages print against the log's text, with each case named after its name field. Further tests
 * check that services split the resources into consecutive runs, that visitResource reaches each
 * resource's record type, and that condition ids map one-to-one onto slots.
 */
#include "ConditionCheckerModule/ChangedTimerExpiredMessage.h"
#include "ConditionCheckerModule/ConditionCheckerService.h"
#include "ConditionCheckerModule/ConditionCheckerServiceResource.h"
#include "ConditionCheckerModule/ConditionSlotTable.h"
#include "ConditionCheckerModule/ResourceRecord.h"
#include "ConditionCheckerModule/ServiceErrorMessage.h"
#include "ConditionCheckerModule/ServiceResourceReceivedMessage.h"
#include "ConditionCheckerModule/ServiceTimeoutMessage.h"
#include "ConditionCheckerModule/testsupport/TraceText.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <tq/testing/ServiceEvents.h>

namespace {

using tq::testing::timeoutEvent;

using qev::ConditionCheckerService;
using qev::ConditionCheckerServiceResource;
using qev::MessageTypeConditionChecker;
using tq::testing::printed;
using namespace std::chrono_literals;

// Pinning 48 services and 66 resources makes any change to either enumeration fail the build here.
// The uint8_t and uint16_t underlying types cap the values at 255 and 65535, which the "unsigned"
// print cases below use.
static_assert(qev::CONDITION_CHECKER_SERVICE_COUNT == 48);
static_assert(qev::CONDITION_CHECKER_SERVICE_RESOURCE_COUNT == 66);
static_assert(std::is_same_v<std::underlying_type_t<ConditionCheckerService>, std::uint8_t>);
static_assert(std::is_same_v<std::underlying_type_t<ConditionCheckerServiceResource>, std::uint16_t>);
static_assert(static_cast<int>(ConditionCheckerService::CLAMPCONTROL) == 10);
static_assert(static_cast<int>(ConditionCheckerService::ODOMETRY) == 30);
static_assert(static_cast<int>(ConditionCheckerService::TRAVELASSIST) == 47);
static_assert(static_cast<int>(ConditionCheckerServiceResource::CLAMPCONTROL_CLAMPS) == 17);
static_assert(static_cast<int>(ConditionCheckerServiceResource::ODOMETRY_SPEEDS) == 46);
static_assert(static_cast<int>(ConditionCheckerServiceResource::TRAVELASSIST_NOTIFICATIONS) == 65);
// ResourceRecordT maps a resource to its record type and RecordResource maps a record type back to
// its resource, so both directions are checked.
static_assert(std::is_same_v<qev::ResourceRecordT<ConditionCheckerServiceResource::CLAMPCONTROL_CLAMPS>,
                             qev::ClampControl_Clamps>);
static_assert(std::is_same_v<qev::ResourceRecordT<ConditionCheckerServiceResource::EXTERIORLIGHT_LIGHTBUTTONMODULES>,
                             qev::ExteriorLight_LightButtonModules>);
static_assert(qev::RecordResource<qev::Odometry_Speeds>::value == ConditionCheckerServiceResource::ODOMETRY_SPEEDS);

// name becomes the test name through the name generator passed to each suite, so it must be unique
// and contain only letters, digits and underscores.
struct PrintCase {
    std::string name;
    std::function<std::string()> print;
    std::string expected;
};

class Prints : public ::testing::TestWithParam<PrintCase> {};

TEST_P(Prints, AsTheLogShowsThem) { EXPECT_EQ(GetParam().expected, GetParam().print()); }

// The message is taken by value and given the id, so the printed text shows that id instead of
// INVALID_ID.
template <typename M>
std::string withId(M message, tq::TransactionId id) {
    message.setTransactionId(id);
    return printed(message);
}

// Values with a name print that name. Values past the last one (48, 255, 66, 65535 and type 9)
// print as decimal numbers, and 255 and 65535 print as unsigned, not negative.
INSTANTIATE_TEST_SUITE_P(
    Enumerations, Prints,
    ::testing::Values(
        PrintCase{"FirstService", [] { return printed(ConditionCheckerService::ACC); }, "ACC"},
        PrintCase{"ClampService", [] { return printed(ConditionCheckerService::CLAMPCONTROL); }, "CLAMPCONTROL"},
        PrintCase{"LastService", [] { return printed(ConditionCheckerService::TRAVELASSIST); }, "TRAVELASSIST"},
        PrintCase{"ServiceWithoutName", [] { return printed(static_cast<ConditionCheckerService>(48)); }, "48"},
        PrintCase{"ServiceWithoutNameIsUnsigned", [] { return printed(static_cast<ConditionCheckerService>(255)); },
                  "255"},
        PrintCase{"FirstResource", [] { return printed(ConditionCheckerServiceResource::ACC_NOTIFICATIONS); },
                  "ACC_NOTIFICATIONS"},
        PrintCase{"ClampResource", [] { return printed(ConditionCheckerServiceResource::CLAMPCONTROL_CLAMPS); },
                  "CLAMPCONTROL_CLAMPS"},
        PrintCase{"TwoWordService",
                  [] { return printed(ConditionCheckerServiceResource::TRAFFICSIGNASSIST_TRAFFICSIGNNOTIFICATIONS); },
                  "TRAFFICSIGNASSIST_TRAFFICSIGNNOTIFICATIONS"},
        PrintCase{"LastResource", [] { return printed(ConditionCheckerServiceResource::TRAVELASSIST_NOTIFICATIONS); },
                  "TRAVELASSIST_NOTIFICATIONS"},
        PrintCase{"ResourceWithoutName", [] { return printed(static_cast<ConditionCheckerServiceResource>(66)); },
                  "66"},
        PrintCase{"ResourceWithoutNameIsUnsigned",
                  [] { return printed(static_cast<ConditionCheckerServiceResource>(65535)); }, "65535"},
        PrintCase{"StopType", [] { return printed(MessageTypeConditionChecker::STOP); }, "STOP"},
        PrintCase{"LastType", [] { return printed(MessageTypeConditionChecker::CHANGED_TIMER_EXPIRED); },
                  "CHANGED_TIMER_EXPIRED"},
        PrintCase{"TypeWithoutName", [] { return printed(static_cast<MessageTypeConditionChecker>(9)); }, "9"}),
    [](const auto& tested) { return tested.param.name; });

// A timeout's serviceId prints as zero-padded hex, while an error's serviceId prints in decimal. A
// validTime of 0x100000005 ms prints as 5ms because only its low 32 bits are shown.
INSTANTIATE_TEST_SUITE_P(
    Messages, Prints,
    ::testing::Values(
        PrintCase{"TimeoutOfClampControl",
                  [] {
                      return withId(qev::ServiceTimeoutMessage(
                                        ConditionCheckerService::CLAMPCONTROL,
                                        timeoutEvent(tq::ServiceTimeout::GENERAL_SERVICE_TIMEOUT, 0x6014)),
                                    17);
                  },
                  "Message(type=SERVICE_TIMEOUT_EVENT id=17 service=CLAMPCONTROL "
                  "timeout=(timeout=GENERAL_SERVICE_TIMEOUT serviceId=6014))"},
        PrintCase{"TimeoutWithAShortServiceIdAndNoTransactionId",
                  [] {
                      // An unnamed service value still prints, and service id 6 is padded to four
                      // digits as 0006.
                      return printed(qev::ServiceTimeoutMessage(
                          static_cast<ConditionCheckerService>(48),
                          timeoutEvent(tq::ServiceTimeout::SERVICE_AVAILABLE, 6)));
                  },
                  "Message(type=SERVICE_TIMEOUT_EVENT id=INVALID_ID service=48 "
                  "timeout=(timeout=SERVICE_AVAILABLE serviceId=0006))"},
        PrintCase{"ErrorOfAnOdometryRequest",
                  [] {
                      // Here 0x6017 is printed in decimal, as 24599.
                      tq::ServiceErrorEvent event;
                      event.status = tq::ServiceErrorStatus::ERROR;
                      event.serviceId = 0x6017;
                      event.methodId = 1;
                      return withId(qev::ServiceErrorMessage(event), 42);
                  },
                  "Message(type=SERVICE_ERROR id=42 event=(status=ERROR serviceId=24599 methodId=1))"},
        PrintCase{"ChangedTimerOfTheClampState",
                  [] { return withId(qev::ChangedTimerExpiredMessage(0xA4C2, 0, 10000ms), 8); },
                  "Message(type=CHANGED_TIMER_EXPIRED id=8 notificationId=0xa4c2 index=0 validTime=10000ms)"},
        PrintCase{"ChangedTimerLeavesTheStreamDecimal",
                  [] {
                      // The notification id prints in hex. The trailing 42 checks that printing
                      // the message does not leave the stream in hex mode, which would print it as
                      // 2a.
                      tq::log::LogStream stream(nullptr, tq::log::LogLevel::INFO);
                      stream << qev::ChangedTimerExpiredMessage(0xA0C1, 255, 1500ms) << " " << 42;
                      return stream.str();
                  },
                  "Message(type=CHANGED_TIMER_EXPIRED id=INVALID_ID notificationId=0xa0c1 index=255 "
                  "validTime=1500ms) 42"},
        PrintCase{"ChangedTimerPrintsTheLow32BitsOfItsTime",
                  [] { return printed(qev::ChangedTimerExpiredMessage(0x5, 1, std::chrono::milliseconds(0x100000005))); },
                  "Message(type=CHANGED_TIMER_EXPIRED id=INVALID_ID notificationId=0x5 index=1 validTime=5ms)"},
        PrintCase{"ClampTimer",
                  [] {
                      // A plain message with a timer type prints only its type and id, and the 3u
                      // passed here is its transaction id.
                      return printed(tq::Message<MessageTypeConditionChecker>(
                          MessageTypeConditionChecker::CLAMP15_ON_TIMER, tq::MessagePriority::HIGH, 3u));
                  },
                  "Message(type=CLAMP15_ON_TIMER id=3)"},
        PrintCase{"ReceivedResourceWithoutItsData",
                  [] {
                      // A received-resource message's own printing leaves out the resource and its
                      // data.
                      return printed(qev::ServiceResourceReceivedMessage(ConditionCheckerServiceResource::AWV_NOTIFICATIONS));
                  },
                  "Message(type=SERVICE_DATA_RECEIVED_EVENT id=INVALID_ID)"}),
    [](const auto& tested) { return tested.param.name; });

TEST(ConditionCheckerMessages, StartWithNormalPriorityNoTransactionIdAndTheirType) {
    const qev::ServiceTimeoutMessage timeout(ConditionCheckerService::ACC, {});
    const qev::ServiceErrorMessage error({});
    const qev::ChangedTimerExpiredMessage changed(0xA0C1, 0, 1500ms);
    const qev::ServiceResourceReceivedMessage received(ConditionCheckerServiceResource::CLAMPCONTROL_CLAMPS);
    // The messages are held through base pointers, so priority and transaction id are checked
    // through the shared tq::Message interface.
    const tq::Message<MessageTypeConditionChecker>* all[] = {&timeout, &error, &changed, &received};
    for (const auto* message : all) {
        EXPECT_EQ(tq::MessagePriority::NORMAL, message->getPriority());
        EXPECT_FALSE(message->getTransactionId().isValid());
    }
    EXPECT_EQ(MessageTypeConditionChecker::SERVICE_TIMEOUT_EVENT, timeout.getMessageType());
    EXPECT_EQ(MessageTypeConditionChecker::SERVICE_ERROR, error.getMessageType());
    EXPECT_EQ(MessageTypeConditionChecker::CHANGED_TIMER_EXPIRED, changed.getMessageType());
    EXPECT_EQ(MessageTypeConditionChecker::SERVICE_DATA_RECEIVED_EVENT, received.getMessageType());
    EXPECT_EQ(ConditionCheckerServiceResource::CLAMPCONTROL_CLAMPS, received.getResourceId());
    EXPECT_EQ(0xA0C1u, changed.getNotificationId());
    EXPECT_EQ(1500ms, changed.getValidTime());
}

TEST(ServiceResources, EachServiceOwnsAConsecutiveRunAndTogetherTheyCoverAllResources) {
    std::size_t next = 0;
    for (std::size_t service = 0; service < qev::CONDITION_CHECKER_SERVICE_COUNT; ++service) {
        const auto range = qev::resourcesOf(static_cast<ConditionCheckerService>(service));
        // Each service's run must start where the previous one ended, which rules out gaps and
        // overlaps. After the last service, next must equal 66.
        EXPECT_EQ(next, range.first) << printed(static_cast<ConditionCheckerService>(service));
        EXPECT_LE(1u, range.count);
        // Each resource's name begins with its service's name.
        for (std::size_t resource = range.first; resource < range.first + range.count; ++resource) {
            EXPECT_EQ(0u, printed(static_cast<ConditionCheckerServiceResource>(resource))
                              .rfind(printed(static_cast<ConditionCheckerService>(service)) + "_", 0));
        }
        next = range.first + range.count;
    }
    EXPECT_EQ(qev::CONDITION_CHECKER_SERVICE_RESOURCE_COUNT, next);
    // For example, EXTERIORLIGHT owns resources 35 to 38.
    const auto light = qev::resourcesOf(ConditionCheckerService::EXTERIORLIGHT);
    EXPECT_EQ(35u, light.first);
    EXPECT_EQ(4u, light.count);
}

TEST(ServiceResources, DispatchFindsTheRecordTypeOfEachResourceAndNothingBeyond) {
    std::size_t visited = 0;
    for (std::size_t value = 0; value < qev::CONDITION_CHECKER_SERVICE_RESOURCE_COUNT; ++value) {
        // visitResource calls the visitor once with a tag carrying the resource and its Record
        // type, and returns true. For 66 it returns false without calling the visitor.
        EXPECT_TRUE(qev::visitResource(static_cast<ConditionCheckerServiceResource>(value), [&](auto tag) {
            EXPECT_EQ(value, static_cast<std::size_t>(tag.resource));
            EXPECT_EQ(tag.resource, qev::RecordResource<typename decltype(tag)::Record>::value);
            ++visited;
        }));
    }
    EXPECT_EQ(qev::CONDITION_CHECKER_SERVICE_RESOURCE_COUNT, visited);
    EXPECT_FALSE(qev::visitResource(static_cast<ConditionCheckerServiceResource>(66), [&](auto) { ++visited; }));
    EXPECT_EQ(qev::CONDITION_CHECKER_SERVICE_RESOURCE_COUNT, visited);
}

TEST(ConditionSlots, EveryIdWithAConditionOwnsOneSlotOfItsOwn) {
    std::set<std::size_t> slots;
    for (unsigned int id = qev::CONDITION_ID_FIRST; id <= qev::CONDITION_ID_LAST; ++id) {
        const std::size_t slot = qev::conditionSlotOf(id);
        // CONDITION_SLOT_COUNT is the "no slot" answer. Because the slots are distinct, a count
        // equal to CONDITION_SLOT_COUNT with a smallest of 0 and a largest of CONDITION_SLOT_COUNT
        // - 1 means every slot is used exactly once.
        if (slot != qev::CONDITION_SLOT_COUNT) {
            EXPECT_TRUE(slots.insert(slot).second) << std::hex << id;
        }
    }
    EXPECT_EQ(qev::CONDITION_SLOT_COUNT, slots.size());
    EXPECT_EQ(0u, *slots.begin());
    EXPECT_EQ(qev::CONDITION_SLOT_COUNT - 1, *slots.rbegin());
}

TEST(ConditionSlots, IdsOutsideTheRangeOrWithoutAConditionHaveNone) {
    // 0xA000 owns the first slot and 0xAA45 the last. Their neighbours 0x9FFF and 0xAA46, the
    // extremes, and 0xA001 (inside the range but without a condition) get none.
    EXPECT_EQ(0u, qev::conditionSlotOf(0xA000));
    EXPECT_EQ(qev::CONDITION_SLOT_COUNT - 1, qev::conditionSlotOf(0xAA45));
    for (unsigned int id : {0x0u, 0x9FFFu, 0xA001u, 0xAA46u, 0xFFFFFFFFu}) {
        EXPECT_EQ(qev::CONDITION_SLOT_COUNT, qev::conditionSlotOf(id)) << std::hex << id;
    }
}

}  // namespace
