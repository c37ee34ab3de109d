/*
 * Tests a resource-measurement utility: the single line it gives when empty, the format of each
 * measurement line, and its cap of 1024 measurements. The utility is a process-wide singleton, so
 * the fixture resets it before and after each test to keep stored measurements from carrying over.
 */
#include <tq/util/ResourceMeasurementUtil.h>

#include <gtest/gtest.h>

#include <regex>

namespace {

using tq::util::ResourceMeasurementUtil;

class ResourceMeasurement : public ::testing::Test {
protected:
    void SetUp() override { util.resetMeasurements(); }
    void TearDown() override { util.resetMeasurements(); }
    ResourceMeasurementUtil& util = ResourceMeasurementUtil::getSingleton();
};

TEST_F(ResourceMeasurement, WithoutMeasurementsThereIsOneLine) {
    EXPECT_EQ(std::vector<std::string>{"No ResourceMeasurements available!"}, util.convertAllMeasurementsToStrings());
}

TEST_F(ResourceMeasurement, PrintsReasonDetailAndTheThreeFigures) {
    ASSERT_TRUE(util.triggerMeasurement("start", "init", 7));
    ASSERT_TRUE(util.triggerMeasurement("stop", "", 0));
    const auto lines = util.convertAllMeasurementsToStrings();
    ASSERT_EQ(2u, lines.size());
    const std::regex first(
        R"(ResourceMeasurement\(reason=start init \(7\) : RAM-Virtual=\d+ kB RAM-Physical=\d+ kB RAM-Physical-Peak=\d+ kB\))");
    EXPECT_TRUE(std::regex_match(lines[0], first)) << lines[0];
    // An empty detail leaves two spaces between the reason and the parenthesised number.
    EXPECT_EQ(0u, lines[1].find("ResourceMeasurement(reason=stop  (0) : RAM-Virtual=")) << lines[1];
}

TEST_F(ResourceMeasurement, StopsAt1024UntilReset) {
    for (unsigned int i = 0; i < 1024; ++i) {
        ASSERT_TRUE(util.triggerMeasurement("loop", "step", i));
    }
    // The 1025th measurement is refused, and the first 1024 are kept until a reset.
    EXPECT_FALSE(util.triggerMeasurement("loop", "step", 1024));
    EXPECT_EQ(1024u, util.convertAllMeasurementsToStrings().size());
    util.resetMeasurements();
    EXPECT_TRUE(util.triggerMeasurement("again", "step", 0));
    EXPECT_EQ(1u, util.convertAllMeasurementsToStrings().size());
}

}  // namespace
