/*
 * Checks how time-out, error and implausible events print to a LogStream. The events are built
 * with the timeoutEvent and statusEvent helpers, and each case compares the streamed text with the
 * expected string.
 */
#include <tq/ServiceEvents.h>

#include <gtest/gtest.h>

#include <string>
#include <tq/testing/ServiceEvents.h>

namespace {

using tq::testing::timeoutEvent;
using tq::testing::statusEvent;

using tq::ServiceErrorStatus;
using tq::ServiceImplausibleStatus;
using tq::ServiceTimeout;

template <typename T>
std::string printed(const T& value) {
    // Built with a null first argument; only the collected text is read back through str().
    tq::log::LogStream stream(nullptr, tq::log::LogLevel::INFO);
    stream << value;
    return stream.str();
}

// The service id is padded to four lower-case hex digits, so 6 gives 0006. A kind outside the
// enumerators prints as its number.
TEST(ServiceEvents, TimeoutEventsPrintTheirKindAndFourHexDigitsOfTheServiceId) {
    EXPECT_EQ("(timeout=GENERAL_SERVICE_TIMEOUT serviceId=6014)",
              printed(timeoutEvent(ServiceTimeout::GENERAL_SERVICE_TIMEOUT, 0x6014)));
    EXPECT_EQ("(timeout=NO_INFORMATION serviceId=0006)", printed(timeoutEvent(ServiceTimeout::NO_INFORMATION, 6)));
    EXPECT_EQ("(timeout=INITIAL_SERVICE_TIMEOUT serviceId=601d)",
              printed(timeoutEvent(ServiceTimeout::INITIAL_SERVICE_TIMEOUT, 0x601D)));
    EXPECT_EQ("(timeout=SERVICE_AVAILABLE serviceId=ffff)",
              printed(timeoutEvent(ServiceTimeout::SERVICE_AVAILABLE, 0xFFFF)));
    EXPECT_EQ("(timeout=7 serviceId=0000)", printed(timeoutEvent(static_cast<ServiceTimeout>(7), 0)));
}

// The hex formatting used for the service id must not stay on the stream: 255 written after it
// still prints in decimal.
TEST(ServiceEvents, TheStreamStaysDecimalAfterAHexServiceId) {
    tq::log::LogStream stream(nullptr, tq::log::LogLevel::INFO);
    stream << timeoutEvent(ServiceTimeout::SERVICE_AVAILABLE, 0x6014) << " " << 255;
    EXPECT_EQ("(timeout=SERVICE_AVAILABLE serviceId=6014) 255", stream.str());
}

// Error events print their ids in decimal, so 0x6017 shows as 24599. An unknown status such as 200
// prints as its number.
TEST(ServiceEvents, ErrorEventsPrintTheirStatusAndDecimalIds) {
    EXPECT_EQ("(status=ERROR serviceId=24599 methodId=1)", printed(statusEvent(ServiceErrorStatus::ERROR, 0x6017, 1)));
    EXPECT_EQ("(status=INITIAL_NO_INFORMATION serviceId=0 methodId=0)",
              printed(statusEvent(ServiceErrorStatus::INITIAL_NO_INFORMATION, 0, 0)));
    EXPECT_EQ("(status=NO_INFORMATION serviceId=1 methodId=65535)",
              printed(statusEvent(ServiceErrorStatus::NO_INFORMATION, 1, 65535)));
    EXPECT_EQ("(status=NO_ERROR serviceId=24599 methodId=2)", printed(statusEvent(ServiceErrorStatus::NO_ERROR, 0x6017, 2)));
    EXPECT_EQ("(status=200 serviceId=5 methodId=3)", printed(statusEvent(static_cast<ServiceErrorStatus>(200), 5, 3)));
}

// Same format for implausible events: 0x8001 gives 32769, and the unknown status 9 prints as 9.
TEST(ServiceEvents, ImplausibleEventsPrintTheirStatusAndDecimalIds) {
    EXPECT_EQ("(status=IMPLAUSIBLE serviceId=32769 methodId=2)",
              printed(statusEvent(ServiceImplausibleStatus::IMPLAUSIBLE, 0x8001, 2)));
    EXPECT_EQ("(status=NOT_IMPLAUSIBLE serviceId=1 methodId=0)",
              printed(statusEvent(ServiceImplausibleStatus::NOT_IMPLAUSIBLE, 1, 0)));
    EXPECT_EQ("(status=9 serviceId=5 methodId=3)", printed(statusEvent(static_cast<ServiceImplausibleStatus>(9), 5, 3)));
}

}  // namespace
