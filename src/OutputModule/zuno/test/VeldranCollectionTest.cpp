// The definition of the service "Veldran": its schema texts byte for byte, the records it is
// built of, and what its attributes and access rules let through.

#include "OutputModule/zuno/VeldranCollection.h"

#include <JSONDataCache/DBData/Attribute.h>
#include <JSONDataCache/DBData/Element.h>
#include <JSONDataCache/DBData/Endpoint.h>
#include <JSONDataCache/DBData/Resource.h>
#include <JSONDataCache/DBData/Service.h>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Zuno::DBData::Service;
using Zuno::DBData::VeldranCollection;

// The resource names in the order they appear in the service text. This is also the order of their
// database ids, 1 to 5.
const std::vector<std::string> RESOURCES{"channels", "channeltypes", "notifications", "parameters",
                                         "vehicleStatusNotifications"};

/// The service's schema text as its interface description gives it (no line break at its end).
std::string expectedSpec() {
    // The schema is read in binary so that no line-end translation happens before the
    // byte-for-byte comparison. The path comes from the VELDRAN_SPEC_FILE macro.
    std::ifstream file(VELDRAN_SPEC_FILE, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

/// The text of the member of a top-level object, as it stands in the text (members are objects).
std::string memberText(const std::string& text, const std::string& member) {
    // The first occurrence of "member":{ anywhere in the text; "" when there is none.
    const auto start = text.find("\"" + member + "\":{");
    if (start == std::string::npos) {
        return "";
    }
    // This skips the two quotes, the name and the colon, landing on the opening brace. For
    // example, with member "ab" found at 0, in "ab":{ the brace is at 0 + 2 + 3 = 5.
    const auto from = start + member.size() + 3;
    // Braces are counted only outside strings, so braces inside descriptions do not end the object
    // early. The first brace raises depth to 1, and the matching close brings it back to 0.
    int depth = 0;
    bool inString = false;
    for (auto at = from; at < text.size(); ++at) {
        const char c = text[at];
        if (inString) {
            // A backslash skips the next character, so an escaped quote does not end the string.
            if (c == '\\') {
                ++at;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return text.substr(from, at + 1 - from);
        }
    }
    // An object that never closes gives "", just as a missing member does.
    return "";
}

class VeldranCollectionTest : public ::testing::Test {
protected:
    // Each test gets a freshly initialised collection.
    VeldranCollectionTest() { collection.initialise(); }

    // at() throws std::out_of_range when no service of that name exists, which fails the test
    // instead of dereferencing nothing.
    const Service& service() const { return *collection.services().at("Veldran"); }
    const Zuno::DBData::Resource& resource(const std::string& name) const { return *service().getResource(name); }
    const Zuno::DBData::Attribute& attribute(const std::string& resourceName, const std::string& name) const {
        return *resource(resourceName).getElement()->getAttributes().at(name);
    }
    /// Whether the attribute takes the JSON value (given as text).
    bool takes(const std::string& resourceName, const std::string& name, const std::string& json) const {
        // The value is wrapped in brackets so that a bare number or string parses the same way as
        // inside a document; element 0 is then the value itself. Number texts such as
        // 18446744073709551615 reach the check as the parser converts them.
        Poco::Dynamic::Var value = Poco::JSON::Parser().parse("[" + json + "]").extract<Poco::JSON::Array::Ptr>()->get(0);
        return attribute(resourceName, name).checkAttributeValueContent(value, false);
    }
    static bool postAllowed(const std::vector<Zuno::DBData::Endpoint>& rules, const std::vector<std::string>& names) {
        // The out-flags for missing and forbidden members are discarded; only the overall verdict
        // counts here.
        bool missing = false;
        bool forbidden = false;
        return Zuno::DBData::Endpoint::checkPostAllowed(rules, names, missing, forbidden);
    }

    VeldranCollection collection;
};

TEST_F(VeldranCollectionTest, ServiceTextIsTheSchemaTextByteForByte) {
    const auto& spec = service().getSpec();
    // Equal to the file byte for byte. The fragment with non-ASCII bytes is searched as raw bytes,
    // so the text must be kept without any re-encoding.
    EXPECT_EQ(expectedSpec(), spec);
    EXPECT_EQ(0u, spec.rfind("{\"name\":\"Veldran\",\"description\":", 0));
    EXPECT_NE(std::string::npos, spec.find("'18\xC3\x82\xC2\xB0 Aussentemperatur' ,  can"));
    // The 64-bit maximum must stand written out in full, not in exponent form, and the fractional
    // bounds must keep their ".5".
    EXPECT_NE(std::string::npos, spec.find("\"maximum\":18446744073709551615,\"minimum\":0"));
    EXPECT_NE(std::string::npos, spec.find("\"maximum\":2147483647.5,\"minimum\":-2147483647.5"));
    EXPECT_NE(std::string::npos, spec.find("(C/F)"));
}

TEST_F(VeldranCollectionTest, EachResourceTextIsItsMemberOfTheServiceText) {
    const auto& spec = service().getSpec();
    // Starting at 0 with a strict less-than also requires the first resource to sit after the
    // text's first byte. Each later one must come after the one before.
    std::size_t previous = 0;
    for (const auto& name : RESOURCES) {
        const auto& text = resource(name).getSpec();
        // Each resource's own text must equal its member object cut out of the service text, so
        // the two texts never differ.
        EXPECT_EQ(memberText(spec, name), text) << name;
        EXPECT_NE(std::string::npos, text.find("\"resource\":\"Veldran." + name + "\"}}")) << name;
        const auto at = spec.find("\"" + name + "\":{\"description\"");
        EXPECT_LT(previous, at) << name << " out of order";
        previous = at;
    }
}

TEST_F(VeldranCollectionTest, HoldsOneServiceWithFiveResourcesAndIsBuiltAnewEachTime) {
    ASSERT_EQ(1u, collection.services().size());
    const auto firstId = service().getUUID();
    EXPECT_EQ(1, service().getDBID());
    EXPECT_EQ(29700, service().getPort());
    EXPECT_EQ("This specification describes the Veldran service", service().getDescription());
    ASSERT_EQ(1u, service().getVersions().size());
    EXPECT_EQ("1.2.0", *service().getVersions()[0]);
    ASSERT_EQ(1u, service().getPrivileges().size());
    EXPECT_EQ("/", *service().getPrivileges()[0]);
    EXPECT_TRUE(service().getServiceCategories().empty());
    for (std::size_t i = 0; i < RESOURCES.size(); ++i) {
        const auto& r = resource(RESOURCES[i]);
        // Resource database ids follow the RESOURCES order from 1 upward, and each element type
        // shares its resource's id.
        EXPECT_EQ(static_cast<std::int64_t>(i + 1), r.getDBID());
        EXPECT_EQ(r.getDBID(), r.getElement()->getDBID());
    }
    EXPECT_EQ("channelObject", resource("channels").getElement()->getName());

    // A second initialise replaces the service instead of adding one, and it gets a new uuid.
    collection.initialise();
    ASSERT_EQ(1u, collection.services().size());
    EXPECT_NE(firstId, service().getUUID());
}

TEST_F(VeldranCollectionTest, ChannelsMayBeCreatedOnlyWithChanneltypeNameAndActive) {
    const auto& rules = resource("channels").getEndpoints();
    EXPECT_TRUE(Zuno::DBData::Endpoint::checkGetAllowed(rules));
    // Creating a channel needs exactly these three members. A missing name, or an extra busyPrio
    // or id, is refused.
    EXPECT_TRUE(postAllowed(rules, {"channeltype", "name", "active"}));
    EXPECT_FALSE(postAllowed(rules, {"channeltype", "active"}));
    EXPECT_FALSE(postAllowed(rules, {"channeltype", "name", "active", "busyPrio"}));
    EXPECT_FALSE(postAllowed(rules, {"channeltype", "name", "active", "id"}));
    // The rules of the resource name the very attributes of its element type.
    EXPECT_EQ(resource("channels").getElement()->getAttributes().at("channeltype").get(),
              rules[1].getAttribute().get());
}

TEST_F(VeldranCollectionTest, ElementsTakeOnlyTheirWritableMembersAndNothingIsDeleted) {
    const auto& channel = resource("channels").getElement()->getEndpoints();
    // A channel element write needs "active"; busyPrio is allowed only beside it.
    EXPECT_TRUE(postAllowed(channel, {"active"}));
    EXPECT_TRUE(postAllowed(channel, {"active", "busyPrio"}));
    EXPECT_FALSE(postAllowed(channel, {"busyPrio"}));
    const auto& notification = resource("notifications").getElement()->getEndpoints();
    // A notification element takes only confirmedByUser; presentationState is not writable.
    EXPECT_TRUE(postAllowed(notification, {"confirmedByUser"}));
    EXPECT_FALSE(postAllowed(notification, {"presentationState"}));
    for (const auto& name : RESOURCES) {
        EXPECT_TRUE(Zuno::DBData::Endpoint::checkGetAllowed(resource(name).getElement()->getEndpoints())) << name;
        // No resource and no element allows deletion, even with an empty list of names.
        EXPECT_FALSE(Zuno::DBData::Endpoint::checkDeleteAllowed(resource(name).getElement()->getEndpoints(), {}));
        EXPECT_FALSE(Zuno::DBData::Endpoint::checkDeleteAllowed(resource(name).getEndpoints(), {}));
        // Channels are skipped, since creating a channel does take "name".
        if (name != "channels") {
            EXPECT_FALSE(postAllowed(resource(name).getEndpoints(), {"name"})) << name;
        }
    }
}

// One value check: the resource, the attribute, the JSON text of the value, and whether the
// attribute should take it.
struct ValueCase {
    const char* resource;
    const char* attribute;
    const char* json;
    bool taken;
};

class VeldranValues : public VeldranCollectionTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(VeldranValues, AreCheckedAgainstTheirAttributesConstraint) {
    const auto& c = GetParam();
    EXPECT_EQ(c.taken, takes(c.resource, c.attribute, c.json)) << c.attribute << " " << c.json;
}

// Most cases sit on either side of a range edge: priority 200 and 201, notificationId 65535 and
// 65536, busyPrio 4294967295 and 4294967296, speedValue 1000.0 and 1000.5. The id cases set an
// upper-case 36-character uuid against a 35-character one.
INSTANTIATE_TEST_SUITE_P(
    Veldran, VeldranValues,
    ::testing::Values(ValueCase{"notifications", "priority", "200", true},
                      ValueCase{"notifications", "priority", "201", false},
                      ValueCase{"notifications", "notificationId", "65535", true},
                      ValueCase{"notifications", "notificationId", "65536", false},
                      ValueCase{"notifications", "showAt", "18446744073709551615", true},
                      ValueCase{"parameters", "speedValue", "1000.0", true},
                      ValueCase{"parameters", "speedValue", "1000.5", false},
                      ValueCase{"parameters", "temperatureValue", "-460.5", false},
                      ValueCase{"parameters", "numberValue", "-2147483647.5", true},
                      ValueCase{"parameters", "distanceUnit", "\"yard\"", true},
                      ValueCase{"parameters", "distanceUnit", "\"inch\"", false},
                      ValueCase{"notifications", "presentationState", "\"reached_reduced_presentation_duration\"", true},
                      ValueCase{"channels", "busyPrio", "4294967295", true},
                      ValueCase{"channels", "busyPrio", "4294967296", false},
                      ValueCase{"channels", "id", "\"0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D\"", true},
                      ValueCase{"channels", "id", "\"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5\"", false},
                      ValueCase{"channels", "uri", "\"/Veldran/channels/x\"", true}));

}  // namespace
