// The JSON forms of the views as the service "Veldran" stores them, and the views built from
// what a display client posted.

#include "OutputModule/zuno/JSONConverter.h"

#include "OutputModule/ChannelOutputObject.h"
#include "OutputModule/ChanneltypeOutputObject.h"
#include "OutputModule/NotificationOutputObject.h"
#include "OutputModule/ParameterOutputObject.h"
#include "OutputModule/VehicleStatusNotificationOutputObject.h"

#include <ara/log/LogCapture.h>
#include <tq/log/HasLogger.h>
#include <tq/testing/TestLogging.h>

#include <Poco/Exception.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace {

using qev::JSONConverter;

// Condenses a converter result into compact JSON text. The expected texts below list members in
// key order, which is the order this condensed text gives for these objects.
std::string text(const JSONConverter::Json& object) {
    std::ostringstream out;
    Poco::JSON::Stringifier::condense(object, out);
    return out.str();
}

// Parses a client body and takes it as an object pointer. A body that is not a JSON object fails
// in the extract instead of yielding a null pointer.
Poco::JSON::Object::Ptr posted(const std::string& json) {
    return Poco::JSON::Parser().parse(json).extract<Poco::JSON::Object::Ptr>();
}

// The converter warns through the logger passed to it. This fixture gives it a logger of context
// "ZUNO", so that capture.texts("ZUNO") holds exactly those warnings.
class JSONConverterTest : public ::testing::Test {
protected:
    // The logger is set in the constructor, before any test body calls the converter with log.
    JSONConverterTest() { log.setLogger(tq::testing::makeLogger("ZUNO")); }

    // Declared before the logger holder, so the capture is built first and destroyed last, and
    // outlives every line the logger writes.
    ara::log::LogCapture capture;
    tq::log::HasLogger log;
};

// A notification view whose notification id stays 0 is written with only its identity members: id,
// name and uri. No value members appear and no warning is logged.
TEST_F(JSONConverterTest, NotificationWithIdZeroGivesOnlyItsIdentity) {
    qev::NotificationOutputObject view;
    view.setUuid("n1");
    view.setName("Fuel low");
    view.setUri("/Veldran/notifications/n1");
    EXPECT_EQ(R"({"id":"n1","name":"Fuel low","uri":"/Veldran/notifications/n1"})",
              text(JSONConverter::convertToJson(view, log)));
}

TEST_F(JSONConverterTest, NotificationCarriesItsValuesAndTheFoundParametersInOrder) {
    // The empty name is not written. The id 0xA05A appears as the decimal 41050. The group, the
    // channel types and the master channel type given here do not appear in the written form.
    qev::NotificationOutputObject view(true, "n1", "", 0xA05A, "/Veldran/notifications/n1", 5, 1200,
                                       qev::NotificationOutputObject::ConfirmationNecessity::REQUIRED, false,
                                       {"PersistentVehicleDefect"},
                                       qev::NotificationOutputObject::PresentationState::STARTED, {"HUD"}, "HUD", 3);
    // A database id of -1 marks a parameter reference the service does not hold. Of {7, -1, 4},
    // only 7 and 4 are written, in their order. One warning names index 1, the position of the -1.
    view.setParametersDbIds({7, -1, 4});
    const auto object = JSONConverter::convertToJson(view, log);
    EXPECT_EQ(R"({"classification":["PersistentVehicleDefect"],"confirmedByUser":true,"id":"n1",)"
              R"("notificationId":41050,"parameter":[7,4],"presentationState":"presentation_started",)"
              R"("priority":5,"showAt":1200,"uri":"/Veldran/notifications/n1",)"
              R"("userConfirmationRequired":"ConfirmationRequired"})",
              text(object));
    // The members keep their integer widths in the object (32 bits for the id, 64 bits for
    // showAt), not only their text.
    EXPECT_EQ(typeid(Poco::UInt32), object->get("notificationId").type());
    EXPECT_EQ(typeid(Poco::UInt64), object->get("showAt").type());
    EXPECT_EQ((std::vector<std::string>{"Reference 1 of parameter of n1 not found in the service; left out"}),
              capture.texts("ZUNO"));

    // Empty lists are still written, as [], rather than left out.
    view.setParametersDbIds({});
    view.setClassifications({});
    EXPECT_NE(std::string::npos, text(JSONConverter::convertToJson(view, log)).find(R"("classification":[],)"));
    EXPECT_NE(std::string::npos, text(JSONConverter::convertToJson(view, log)).find(R"("parameter":[],)"));
}

TEST_F(JSONConverterTest, ChannelWritesItsReferencesAsDatabaseIdsAndAMissingOneAsNullOrNotAtAll) {
    // busyPrio 4 and a null active notification. The channel type's database id was never set, so
    // no channeltype member is written, and exactly one line reaches the log.
    auto channelType = std::make_shared<qev::ChanneltypeOutputObject>("t1", "HUD", "/Veldran/channeltypes/t1");
    qev::ChannelOutputObject view(true, nullptr, 4, channelType, "c1", "hud", "/Veldran/channels/c1");
    EXPECT_EQ(R"({"active":true,"activeNotification":null,"busyPrio":4,"id":"c1","name":"hud",)"
              R"("uri":"/Veldran/channels/c1"})",
              text(JSONConverter::convertToJson(view, log)));
    EXPECT_EQ(1u, capture.texts("ZUNO").size());

    // Once database ids are set, the references are written as those integer ids, not as uuids or
    // uris.
    view.setChannelTypeDbId(2);
    // The active notification view itself is not written; only its database id 9 appears.
    view.setActiveNotification(std::make_shared<qev::NotificationOutputObject>());
    view.setActiveNotificationDbId(9);
    const auto object = JSONConverter::convertToJson(view, log);
    EXPECT_EQ(9, object->getValue<Poco::Int64>("activeNotification"));
    EXPECT_EQ(2, object->getValue<Poco::Int64>("channeltype"));
    EXPECT_EQ(typeid(Poco::UInt32), object->get("busyPrio").type());

    // With no channel type there is no channeltype member at all, even though its database id was
    // set before. An empty uuid leaves out "id".
    view.setChannelType(nullptr);
    view.setUuid("");
    const auto untyped = text(JSONConverter::convertToJson(view, log));
    EXPECT_EQ(std::string::npos, untyped.find("channeltype"));
    EXPECT_EQ(std::string::npos, untyped.find("\"id\""));
}

TEST_F(JSONConverterTest, ParameterWritesWhatIsPresentAndLeavesOutAValueOutsideItsRange) {
    // A default parameter view with only its uuid and position writes just those two members.
    qev::ParameterOutputObject view;
    view.setUuid("p1");
    view.position = 2;
    EXPECT_EQ(R"({"id":"p1","position":2})", text(JSONConverter::convertToJson(view, log)));

    view.temperatureValue = 21.5f;
    view.temperatureUnit = "C";
    // speedValue 1000.5 and numberValue 3e9 lie outside the schema ranges. Each is dropped with
    // one warning, in member order, and 3e9 is printed as 3e+09. The VeldranValues cases show
    // speedValue 1000.0 accepted and 1000.5 refused.
    view.speedValue = 1000.5f;
    view.numberValue = 3e9f;
    view.distanceValue = 120;
    view.distanceUnit = "km";
    view.timeValue = "14:00";
    view.timeUnit = "H24";
    view.textValue = "x";
    const auto object = JSONConverter::convertToJson(view, log);
    EXPECT_EQ(R"({"distanceUnit":"km","distanceValue":120,"id":"p1","position":2,"temperatureUnit":"C",)"
              R"("temperatureValue":21.5,"textValue":"x","timeUnit":"H24","timeValue":"14:00"})",
              text(object));
    // The float 21.5f is written as a double.
    EXPECT_EQ(typeid(double), object->get("temperatureValue").type());
    EXPECT_EQ((std::vector<std::string>{
                  "Parameter p1: speedValue=1000.5 outside the range of the service; left out",
                  "Parameter p1: numberValue=3e+09 outside the range of the service; left out"}),
              capture.texts("ZUNO"));
}

TEST_F(JSONConverterTest, VehicleStatusElementListsTheFoundNotifications) {
    // With no database ids, the list is still written, as an empty array.
    qev::VehicleStatusNotificationOutputObject view("v1", "", "/Veldran/vehicleStatusNotifications/v1");
    EXPECT_EQ(R"({"id":"v1","uri":"/Veldran/vehicleStatusNotifications/v1","vehicleStatusNotifications":[]})",
              text(JSONConverter::convertToJson(view, log)));
    // As with parameters, the -1 is dropped and only the found id 3 is listed.
    view.setVehicleStatusNotificationsDbIds({3, -1});
    EXPECT_NE(std::string::npos, text(JSONConverter::convertToJson(view, log)).find(R"("vehicleStatusNotifications":[3])"));
}

TEST_F(JSONConverterTest, PartialFormsWriteOnlyTheirMembers) {
    // The partial forms choose their members by their argument types. A state text and a flag
    // write id, presentationState and confirmedByUser.
    EXPECT_EQ(R"({"confirmedByUser":false,"id":"n1","presentationState":"presentation_started"})",
              text(JSONConverter::convertToJson("n1", std::string("presentation_started"), false)));
    // For the active-notification form, only -1 stands for none and gives null. The value 0 is
    // written as the id 0.
    EXPECT_EQ(R"({"activeNotification":null,"id":"c1"})",
              text(JSONConverter::convertToJson("c1", std::int64_t{-1})));
    EXPECT_EQ(R"({"activeNotification":0,"id":"c1"})", text(JSONConverter::convertToJson("c1", std::int64_t{0})));
    // An empty uuid leaves "id" out, so only the flag is written.
    EXPECT_EQ(R"({"confirmedByUser":true})", text(JSONConverter::convertToJson("", true)));
    // The second argument is spelled as std::string() rather than a literal, because a literal
    // would convert to bool and pick the flag form used just above. An empty state text writes
    // only the id.
    EXPECT_EQ(R"({"id":"n1"})", text(JSONConverter::convertToJson("n1", std::string())));
    EXPECT_EQ(R"({"id":"t1","name":"HUD","uri":"/Veldran/channeltypes/t1"})",
              text(JSONConverter::convertToJson(qev::ChanneltypeOutputObject("t1", "HUD", "/Veldran/channeltypes/t1"))));
}

TEST(JSONConverterInput, ChannelIsBuiltFromItsFourMembersOnly) {
    // The uuid comes from the first argument, so the body's own "id" ("other") is ignored. The
    // texts "true" and "12" are converted to the member types.
    const auto channel = JSONConverter::convertToChannelObject(
        "c1", posted(R"({"active":"true","channeltype":"/Veldran/channeltypes/t1","name":"hud","busyPrio":"12",)"
                     R"("id":"other"})")
                  .get());
    EXPECT_EQ("c1", channel->getUuid());
    EXPECT_TRUE(channel->isActive());
    EXPECT_EQ("hud", channel->getName());
    EXPECT_EQ(12u, channel->getBusyPrio());
    // The channel type is built from its uri. Its uuid is the uri's last path segment, and the uri
    // is kept as given.
    ASSERT_TRUE(channel->getChannelType());
    EXPECT_EQ("t1", channel->getChannelType()->getUuid());
    EXPECT_EQ("/Veldran/channeltypes/t1", channel->getChannelType()->getUri());

    // With no body, only the uuid is set: the channel is inactive and has no channel type.
    const auto bare = JSONConverter::convertToChannelObject("c2", nullptr);
    EXPECT_EQ("c2", bare->getUuid());
    EXPECT_FALSE(bare->isActive() || bare->getChannelType());
}

TEST(JSONConverterInput, MembersThatDoNotConvertThrow) {
    // Conversion failures are not caught by the converter; they reach the caller as Poco
    // exceptions. A negative busyPrio fails the range check, and a non-numeric text fails parsing.
    EXPECT_THROW(JSONConverter::convertToChannelObject("c", posted(R"({"busyPrio":-1})").get()), Poco::RangeException);
    EXPECT_THROW(JSONConverter::convertToChannelObject("c", posted(R"({"busyPrio":"abc"})").get()),
                 Poco::SyntaxException);
    try {
        // A JSON null for "active" throws an access error with this exact message.
        JSONConverter::convertToChannelObject("c", posted(R"({"active":null})").get());
        FAIL() << "no exception";
    } catch (const Poco::InvalidAccessException& error) {
        EXPECT_EQ("Can not convert empty value.", error.message());
    }
}

TEST(JSONConverterInput, NotificationTakesOnlyTheConfirmation) {
    // Only confirmedByUser is read from a notification body; the posted "name" is ignored.
    const auto notification =
        JSONConverter::convertToNotificationObject("n1", posted(R"({"confirmedByUser":true,"name":"x"})").get());
    EXPECT_TRUE(notification->isConfirmedByUser());
    EXPECT_EQ("", notification->getName());
    // Without a body the confirmation stays false.
    EXPECT_FALSE(JSONConverter::convertToNotificationObject("n1", nullptr)->isConfirmedByUser());
}

TEST(JSONConverterInput, UuidIsTheLastPathSegmentWithoutQuotes) {
    // Each case traces the rule. The result is the text after the last "/" or "\". A text with no
    // separator gives "". Quotes at either end of the segment are stripped, so a segment that is
    // only a quote gives "".
    const std::pair<const char*, const char*> cases[] = {
        {"/Veldran/channeltypes/0a1b", "0a1b"}, {"a\\b\\c", "c"}, {"plain", ""}, {"", ""},
        {"/x/\"q\"", "q"},  {"/x/q\"", "q"},   {"/x/\"q", "q"},   {"/x/\"", ""}};
    for (const auto& [uri, uuid] : cases) {
        EXPECT_EQ(uuid, JSONConverter::parseUuidFromUri(uri)) << uri;
    }
    // A uri ending in a separator throws instead of giving an empty uuid.
    EXPECT_THROW(JSONConverter::parseUuidFromUri("/Veldran/channeltypes/"), std::out_of_range);
}

}  // namespace
