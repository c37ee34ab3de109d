// The web-interface output module as the core's output: the views it copies from the core's
// model, the messages it queues and reads on its own thread, the channel types it makes at
// start, and the service "Veldran" it serves on [::1]:29700 (in the test's own network
// namespace) with the libraries' set-up around it.

#include "CoreModule/Channel.h"
#include "CoreModule/ChannelType.h"
#include "CoreModule/CoreModuleImpl.h"
#include "CoreModule/Notification.h"
#include "CoreModule/Parameter.h"
#include "CoreModule/VehicleStatusNotificationElement.h"
#include "CoreModule/testsupport/RecordingObjectInput.h"
#include "OutputModule/zuno/LogChannel.h"
#include "OutputModule/zuno/ZunoOutputModuleImpl.h"
#include "PersistencyModule/PersistencyModuleImpl.h"

#include <ara/log/LogCapture.h>
#include <tq/Uuid.h>
#include <tq/testing/ManualTimerManager.h>
#include <tq/testing/Printed.h>
#include <tq/testing/TestLogging.h>

#include <ApplicationServices/ApplicationServices.h>
#include <Logging/Log.h>
#include <Mapping/IServiceDataHandler.h>
#include <OEMInterface/OEMDispatcher.h>
#include <TQServiceJSONDataCache.h>

#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/JSON/Stringifier.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/StreamCopier.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <utility>

namespace {

using qev::NotificationOutputObject;
using tq::testing::printed;

/// A GET of the service on [::1]:29700: the status and the body.
std::pair<int, std::string> get(const std::string& path) {
    // Each call opens its own session, so no connection state carries over from one request to the
    // next.
    Poco::Net::HTTPClientSession session(Poco::Net::SocketAddress("[::1]:29700"));
    Poco::Net::HTTPRequest request(Poco::Net::HTTPRequest::HTTP_GET, path, Poco::Net::HTTPMessage::HTTP_1_1);
    session.sendRequest(request);
    Poco::Net::HTTPResponse response;
    std::string body;
    // receiveResponse fills in the status before the body stream is drained into the string.
    Poco::StreamCopier::copyToString(session.receiveResponse(response), body);
    return {response.getStatus(), body};
}

/// A write to the service on [::1]:29700 (a loopback peer): the status and the body.
std::pair<int, std::string> send(const std::string& method, const std::string& path, const std::string& body) {
    Poco::Net::HTTPClientSession session(Poco::Net::SocketAddress("[::1]:29700"));
    Poco::Net::HTTPRequest request(method, path, Poco::Net::HTTPMessage::HTTP_1_1);
    request.setContentType("application/json");
    // The length is set so that the server reads exactly the body written into the request stream
    // after the header.
    request.setContentLength(static_cast<std::streamsize>(body.size()));
    session.sendRequest(request) << body;
    Poco::Net::HTTPResponse response;
    std::string answer;
    Poco::StreamCopier::copyToString(session.receiveResponse(response), answer);
    return {response.getStatus(), answer};
}

// Takes a path relative to the service root and returns only the status.
int post(const std::string& path, const std::string& body) {
    return send(Poco::Net::HTTPRequest::HTTP_POST, "/api/v1/Veldran/" + path, body).first;
}

/// The "data" of a GET of the service; null when the answer is no 200 or has none.
Poco::Dynamic::Var data(const std::string& path) {
    // Any status other than 200 gives an empty value, so callers can test isEmpty() instead of
    // parsing an error body.
    const auto [status, body] = get("/api/v1/Veldran/" + path);
    if (status != 200) {
        return {};
    }
    return Poco::JSON::Parser().parse(body).extract<Poco::JSON::Object::Ptr>()->get("data");
}

/// One element of the service as JSON; null when it is not there.
Poco::JSON::Object::Ptr element(const std::string& resource, const std::string& uuid) {
    const auto found = data(resource + "/" + uuid);
    // An empty value, as for a 404 on a deleted element, gives nullptr. A "data" that is not an
    // object would throw in the extract.
    return found.isEmpty() ? nullptr : found.extract<Poco::JSON::Object::Ptr>();
}

/// A member of an element as JSON text ("null", "true", "[1,2]", "\"text\""); "<absent>" without it.
std::string member(const Poco::JSON::Object::Ptr& object, const std::string& name) {
    // "<no element>" and "<absent>" stay distinct, so an assertion tells a missing element apart
    // from a missing member.
    if (!object) {
        return "<no element>";
    }
    if (!object->has(name)) {
        return "<absent>";
    }
    std::ostringstream out;
    // The JSON text of the member; a string keeps its quotes, so "m" comes out as "\"m\"".
    Poco::JSON::Stringifier::stringify(object->get(name), out);
    return out.str();
}

/// The "name" of each element of a resource's answer.
std::vector<std::string> elementNames(const std::string& body) {
    std::vector<std::string> result;
    const auto data = Poco::JSON::Parser().parse(body).extract<Poco::JSON::Object::Ptr>()->getArray("data");
    for (std::size_t i = 0; i < data->size(); ++i) {
        result.push_back(data->getObject(i)->getValue<std::string>("name"));
    }
    // Sorted, so the assertions do not depend on the order in which the service lists its
    // elements.
    std::sort(result.begin(), result.end());
    return result;
}

// Every parameter built here has id "p1", notificationId 0xA05A and position 2. Callers that store
// several parameters overwrite the id with a fresh uuid.
qev::Parameter parameter(const std::string& name) {
    qev::Parameter result;
    result.id = "p1";
    result.name = name;
    result.notificationId = 0xA05A;
    result.position = 2;
    return result;
}

class ZunoOutputModuleTest : public ::testing::Test {
protected:
    // The logger, id generator and core input are wired before any initialize(). Initialisation
    // fails without the core input, as RequiresTheCoresObjectInputButNoConfiguration shows.
    ZunoOutputModuleTest() {
        zuno->setLogger(tq::testing::makeLogger("ZUNO"));
        zuno->setTransactionIdGenerator(ids);
        zuno->setObjectInputMessageInterface(core);
    }
    // Runs after every test, including those that never started the module, so stop and shutdown
    // must cope with a module that is not running.
    ~ZunoOutputModuleTest() override {
        zuno->stop();
        zuno->shutdown();
    }

    void configure() {
        configuration->setLogger(tq::testing::makeLogger("PERS"));
        // This assert returns only from configure(), not from the calling test, so callers
        // continue after a failed initialisation.
        ASSERT_TRUE(configuration->initialize());
        // The module gets only the configuration interface of the persistency module.
        zuno->setQevConfiguationInterface(configuration->getQevNotificationConfigurationInterface());
    }

    // Starts the module with the compiled-in configuration, so that it has its channel types.
    void startConfigured() {
        // As with configure(), a failing assert here ends only this helper; the test body still
        // runs on.
        configure();
        ASSERT_TRUE(zuno->initialize());
        ASSERT_TRUE(zuno->start());
    }

    /// The lines of the module's log context.
    std::vector<std::string> zunoTexts() const { return capture.texts("ZUNO"); }

    // True once the module has logged "Process" followed by the message text. Tests wait on the
    // last message they queued.
    bool processed(const std::string& line) { return capture.waitForText("Process " + line, "ZUNO"); }

    // Declared first, so it is built before the module and destroyed after it, and still records
    // what stop() and shutdown() log in the destructor.
    ara::log::LogCapture capture;
    std::shared_ptr<tq::TransactionIdGenerator> ids = std::make_shared<tq::TransactionIdGenerator>();
    std::shared_ptr<qev::PersistencyModuleImpl> configuration = std::make_shared<qev::PersistencyModuleImpl>();
    std::shared_ptr<qev::testing::RecordingObjectInput> core = std::make_shared<qev::testing::RecordingObjectInput>();
    // The implementation type, so that tests can reach the copy functions and the channel type
    // list directly.
    std::shared_ptr<qev::ZunoOutputModuleImpl> zuno = std::make_shared<qev::ZunoOutputModuleImpl>();
};

// ---- Views -------------------------------------------------------------------------------

TEST(NotificationOutputObject, DefaultsToOptionalConfirmationInitialPresentationAndNoGroup) {
    // A default view: confirmation optional, presentation initialised, and group -1 for "no
    // group".
    const NotificationOutputObject view;
    EXPECT_EQ("ConfirmationOptional", view.getUserConfirmationRequired());
    EXPECT_EQ("presentation_initialized", view.getPresentationState());
    EXPECT_EQ(-1, view.getGroup());
}

struct ConfirmationCase {
    qev::Notification::ConfirmationNecessity model;
    const char* text;
};

class ZunoConfirmationText : public ZunoOutputModuleTest, public ::testing::WithParamInterface<ConfirmationCase> {};

TEST_P(ZunoConfirmationText, IsTheServicesTextOfTheModelsNecessity) {
    qev::Notification notification;
    notification.setUserConfirmationRequired(GetParam().model);
    // Each of the three necessities maps to its own service text.
    EXPECT_EQ(GetParam().text, zuno->copyNotificationObject(notification)->getUserConfirmationRequired());
}

INSTANTIATE_TEST_SUITE_P(
    Zuno, ZunoConfirmationText,
    ::testing::Values(ConfirmationCase{qev::Notification::ConfirmationNecessity::REQUIRED, "ConfirmationRequired"},
                      ConfirmationCase{qev::Notification::ConfirmationNecessity::NOT_REQUIRED,
                                       "ConfirmationNotRequired"},
                      ConfirmationCase{qev::Notification::ConfirmationNecessity::OPTIONAL, "ConfirmationOptional"}));

TEST_F(ZunoOutputModuleTest, NotificationViewCopiesTheModelAndItsParameters) {
    qev::Notification notification;
    notification.setName("Fuel low");
    notification.setId(0xA05A);
    notification.setPriority(5);
    notification.setShowAt(1200);
    notification.setGroup(179);
    notification.setMasterChannelType("PrimaryDisplay");
    notification.setChannelTypes({"PrimaryDisplay", "Audio"});
    notification.setPresentationState(qev::Notification::PresentationState::SHORTENED_DURATION_REACHED);
    auto parameter = std::make_shared<qev::Parameter>();
    parameter->id = "p1";
    notification.setParameters({parameter});

    // Copied without starting the module. The channel type list is not involved.
    const auto view = zuno->copyNotificationObject(notification);

    EXPECT_EQ(notification.getUuid(), view->getUuid());
    // The uri is the fixed resource path plus the model's uuid.
    EXPECT_EQ("/Veldran/notifications/" + notification.getUuid(), view->getUri());
    EXPECT_EQ("Fuel low", view->getName());
    EXPECT_EQ(0xA05Au, view->getNotificationId());
    EXPECT_EQ(5u, view->getPriority());
    EXPECT_EQ(1200u, view->getShowAt());
    EXPECT_EQ(179, view->getGroup());
    EXPECT_EQ("PrimaryDisplay", view->getMasterChannelType());
    EXPECT_EQ((std::vector<std::string>{"PrimaryDisplay", "Audio"}), view->getChannelTypes());
    // The enum value SHORTENED_DURATION_REACHED maps to the text
    // "reached_reduced_presentation_duration". The view also keeps the enum itself.
    EXPECT_EQ("reached_reduced_presentation_duration", view->getPresentationState());
    EXPECT_EQ(NotificationOutputObject::PresentationState::SHORTENED_DURATION_REACHED,
              view->getPresentationStateEnum());
    ASSERT_EQ(1u, view->getParameters().size());
    // Parameters become parameter views with their own uris, built from the parameter id "p1".
    EXPECT_EQ("/Veldran/parameters/p1", view->getParameters().front()->getUri());
}

TEST_F(ZunoOutputModuleTest, NotificationValuesOutsideTheModelKeepTheDefaultsWithAWarning) {
    qev::Notification notification;
    notification.setId(0xA05A);
    // 7 and 9 lie outside both enums. The view keeps its defaults and logs one warning each, with
    // the id in hex: A05A.
    notification.setUserConfirmationRequired(static_cast<qev::Notification::ConfirmationNecessity>(7));
    notification.setPresentationState(static_cast<qev::Notification::PresentationState>(9));

    const auto view = zuno->copyNotificationObject(notification);

    EXPECT_EQ("ConfirmationOptional", view->getUserConfirmationRequired());
    EXPECT_EQ("presentation_initialized", view->getPresentationState());
    EXPECT_EQ((std::vector<std::string>{"No confirmation necessity set for notification=A05A",
                                        "No presentation state set for notification=A05A"}),
              capture.texts("ZUNO"));
}

TEST_F(ZunoOutputModuleTest, ParameterUnitsBecomeTheirTextsAndAnUnknownCodeIsLeftOutWithAnError) {
    auto speed = parameter("speed");
    speed.speedValue = 13.5f;
    speed.speedUnit = qev::Parameter::SpeedUnit::METER_PER_SECOND;
    speed.distanceValue = 120;
    // Code 5 is no known distance unit. The unit is left unset with an error line, while the
    // distance value 120 is still copied.
    speed.distanceUnit = static_cast<qev::Parameter::DistanceUnit>(5);

    const auto view = zuno->copyParameterObject(speed);

    // Known units become the service's unit texts.
    EXPECT_EQ("meterPerSecond", view->speedUnit);
    EXPECT_EQ(13.5f, view->speedValue);
    EXPECT_EQ(120u, view->distanceValue);
    EXPECT_FALSE(view->distanceUnit);
    EXPECT_EQ((std::vector<std::string>{"Invalid distance unit set for parameter output object=speed"}),
              capture.texts("ZUNO"));
}

TEST_F(ZunoOutputModuleTest, ParameterWithoutValuesGivesOnlyItsIdentity) {
    const auto view = zuno->copyParameterObject(parameter("empty"));

    EXPECT_EQ("p1", view->getUuid());
    EXPECT_EQ("empty", view->getName());
    EXPECT_EQ("/Veldran/parameters/p1", view->getUri());
    EXPECT_EQ(0xA05Au, view->notificationId);
    EXPECT_EQ(2u, view->position);
    // With no values set in the model, every optional member of the view stays unset.
    EXPECT_FALSE(view->distanceValue || view->distanceUnit || view->timeValue || view->timeUnit ||
                 view->temperatureValue || view->temperatureUnit || view->speedValue || view->speedUnit ||
                 view->textValue || view->numberValue);
}

TEST_F(ZunoOutputModuleTest, VehicleStatusViewListsNameUuidAndUriOfEachNotification) {
    qev::VehicleStatusNotificationElement element("VehicleStatusObject");
    auto first = std::make_shared<qev::Notification>();
    first->setName("first");
    first->setId(0xA064);
    first->setGroup(3);
    auto second = std::make_shared<qev::Notification>();
    element.addVehicleStatusnotification(first);
    element.addVehicleStatusnotification(second);

    // Each listed notification carries only its name, uuid and uri. The id 0xA064 and group 3 are
    // not copied, so the listed views show the defaults 0 and -1.
    const auto view = zuno->copyVehicleStatusNotificationElementObject(element);

    EXPECT_EQ(element.getUuid(), view->getUuid());
    EXPECT_EQ("/Veldran/vehicleStatusNotifications/" + element.getUuid(), view->getUri());
    const auto list = view->getVehicleStatusNotifications();
    ASSERT_EQ(2u, list->size());
    EXPECT_EQ("first", (*list)[0]->getName());
    EXPECT_EQ(first->getUri(), (*list)[0]->getUri());
    EXPECT_EQ(0u, (*list)[0]->getNotificationId());
    EXPECT_EQ(-1, (*list)[0]->getGroup());
    EXPECT_EQ(second->getUuid(), (*list)[1]->getUuid());
}

TEST_F(ZunoOutputModuleTest, ChannelViewSharesTheModulesChannelTypeViewOfItsUuid) {
    // The channel types exist only after a configured start.
    startConfigured();
    const auto channelTypes = zuno->getChannelTypes();
    ASSERT_EQ(4u, channelTypes.size());
    qev::Channel channel;
    channel.setUuid("c1");
    channel.setName("primary");
    channel.setActive(true);
    channel.setBusyPrio(4);
    auto shown = std::make_shared<qev::Notification>();
    shown->setName("Fuel low");
    channel.setActiveNotification(shown);

    // The channel type is looked up by uuid among the module's own channel types.
    channel.setChannelTypeUuid(channelTypes[2]->getUuid());
    const auto typed = zuno->copyChannelObject(channel);
    channel.setChannelTypeUuid("unknown");
    // An unknown uuid gives no channel type, and no error is raised.
    const auto unknownType = zuno->copyChannelObject(channel);
    channel.setChannelTypeUuid("");
    channel.setActiveNotification(nullptr);
    const auto untyped = zuno->copyChannelObject(channel);

    // The same shared object as in the module's list, not a copy: the pointers compare equal.
    EXPECT_EQ(channelTypes[2], typed->getChannelType());
    EXPECT_EQ("Fuel low", typed->getActiveNotification()->getName());
    EXPECT_EQ("/Veldran/channels/c1", typed->getUri());
    EXPECT_FALSE(unknownType->getChannelType());
    // The printed form shows null for both the missing active notification and the missing channel
    // type.
    EXPECT_EQ("(uuid=c1 name=primary active=1 busyPrio=4 activeNotification=null channelType=null)", printed(*untyped));
}

// ---- Queueing and the module thread ------------------------------------------------------

TEST_F(ZunoOutputModuleTest, StartMakesTheConfiguredChannelTypesInTheirOrderWithFreshUuids) {
    startConfigured();
    const auto channelTypes = zuno->getChannelTypes();
    // Four channel types, in the configuration's order, each with a 36-character uuid made at
    // start.
    ASSERT_EQ(4u, channelTypes.size());
    const char* names[] = {"PrimaryDisplay", "SecondaryDisplay", "Audio", "HUD"};
    // All channel types reach the core in one request under an invalid transaction id, joined as
    // name=uuid pairs separated by commas.
    std::string handedOver = "[INVALID_ID] createChanneltypes ";
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(names[i], channelTypes[i]->getName());
        EXPECT_EQ("/Veldran/channeltypes/" + channelTypes[i]->getUuid(), channelTypes[i]->getUri());
        EXPECT_EQ(36u, channelTypes[i]->getUuid().size());
        handedOver += (i > 0 ? "," : "") + channelTypes[i]->getName() + "=" + channelTypes[i]->getUuid();
    }
    EXPECT_NE(channelTypes[0]->getUuid(), channelTypes[1]->getUuid());
    EXPECT_EQ(std::vector<std::string>{handedOver}, core->lines());
    const auto served = get("/api/v1/Veldran/channeltypes");
    EXPECT_EQ(200, served.first);
    // The service lists them too. elementNames sorts them, hence the alphabetical order here.
    EXPECT_EQ((std::vector<std::string>{"Audio", "HUD", "PrimaryDisplay", "SecondaryDisplay"}), elementNames(served.second));

    // A restart keeps the channel types with their uuids and serves them again.
    ASSERT_TRUE(zuno->stop());
    // After stop and reinitialize, start keeps the same channel type objects: the vector of shared
    // pointers compares equal. It also hands them to the core a second time, with identical text.
    ASSERT_TRUE(zuno->reinitialize());
    ASSERT_TRUE(zuno->start());
    EXPECT_EQ(channelTypes, zuno->getChannelTypes());
    EXPECT_EQ((std::vector<std::string>{handedOver, handedOver}), core->lines());
    const auto again = get("/api/v1/Veldran/channeltypes");
    EXPECT_EQ(200, again.first);
    EXPECT_EQ(4u, elementNames(again.second).size());
}

TEST_F(ZunoOutputModuleTest, RequiresTheCoresObjectInputButNoConfiguration) {
    // Without a configuration, both initialise and start succeed, but no channel types are made
    // and the core is sent nothing.
    EXPECT_TRUE(zuno->initialize());
    ASSERT_TRUE(zuno->start());
    EXPECT_TRUE(zuno->getChannelTypes().empty());
    EXPECT_TRUE(core->lines().empty());
    EXPECT_EQ(core.get(), dynamic_cast<qev::testing::RecordingObjectInput*>(
                              zuno->getObjectInputMessageInterface().lock().get()));

    // Without the core's input, initialise fails and logs "RequiredInterfaces failed", and the
    // stored interface stays expired.
    auto withoutCore = std::make_shared<qev::ZunoOutputModuleImpl>();
    withoutCore->setLogger(tq::testing::makeLogger("ZUNO"));
    EXPECT_FALSE(withoutCore->initialize());
    EXPECT_TRUE(capture.contains("RequiredInterfaces failed"));
    EXPECT_TRUE(withoutCore->getObjectInputMessageInterface().expired());
}

TEST_F(ZunoOutputModuleTest, InitialisationSetsUpTheLibrariesAndShutdownTakesThemBack) {
    configure();
    ASSERT_TRUE(zuno->initialize());
    // initialize() registers these three library services, and shutdown() removes them again.
    EXPECT_TRUE(ApplicationServices::getService<OEMInterface::OEMDispatcher>());
    EXPECT_TRUE(ApplicationServices::getService<Zuno::TQService::TQServiceJSONDataCache>());
    EXPECT_TRUE(ApplicationServices::getService<Zuno::Mapping::IServiceDataHandler>());
    // The libraries' lines come down to debug with the module's logger at its most verbose;
    // their trace lines stay off.
    EXPECT_TRUE(Logging::Log::IsLogLevelActive(Poco::Message::PRIO_DEBUG));
    EXPECT_FALSE(Logging::Log::IsLogLevelActive(Poco::Message::PRIO_TRACE));
    // A notice from the libraries arrives in the module's log context at info level, with a
    // "Notice: " prefix in its text.
    ZUNO_LOG_NOTICE << "a line of the libraries" << '\n';
    EXPECT_TRUE(capture.waitFor([](const ara::log::LogRecord& record) {
        return record.context == "ZUNO" && record.level == ara::log::LogLevel::kInfo &&
               record.text.find("Notice: a line of the libraries") != std::string::npos;
    }));

    ASSERT_TRUE(zuno->start());
    ASSERT_TRUE(zuno->stop());
    ASSERT_TRUE(zuno->shutdown());
    EXPECT_FALSE(ApplicationServices::getService<OEMInterface::OEMDispatcher>());
    EXPECT_FALSE(ApplicationServices::getService<Zuno::TQService::TQServiceJSONDataCache>());
    EXPECT_FALSE(ApplicationServices::getService<Zuno::Mapping::IServiceDataHandler>());
    // After shutdown the libraries' lines no longer reach the capture.
    ZUNO_LOG_NOTICE << "a line after the shutdown" << '\n';
    EXPECT_FALSE(capture.contains("a line after the shutdown"));
}

TEST_F(ZunoOutputModuleTest, ServesTheSchemaTextsOfTheServiceAndOfEachResource) {
    startConfigured();
    const auto service = get("/api/v1/Veldran/spec");
    EXPECT_EQ(200, service.first);
    EXPECT_EQ(0u, service.second.rfind("{\"name\":\"Veldran\",\"description\":", 0)) << service.second;
    const auto channels = get("/api/v1/Veldran/channels/spec");
    EXPECT_EQ(200, channels.first);
    // The resource's schema text is exactly what stands between "channels": and ,"channeltypes":
    // in the service text.
    EXPECT_NE(std::string::npos, service.second.find("\"channels\":" + channels.second + ",\"channeltypes\":"));
}

TEST_F(ZunoOutputModuleTest, StartFailsWhenThePortIsTaken) {
    // Holding the port makes the server's bind fail.
    Poco::Net::ServerSocket taken(Poco::Net::SocketAddress("[::1]:29700"));
    configure();
    ASSERT_TRUE(zuno->initialize());
    EXPECT_FALSE(zuno->start());
    EXPECT_TRUE(capture.contains("Starting Zuno server failed!"));
    // The channel types stay made.
    EXPECT_EQ(4u, zuno->getChannelTypes().size());
}

TEST(ZunoLogChannel, PassesEachLibraryLineToTheLoggerOperationOfItsPriority) {
    ara::log::LogCapture capture;
    auto logger = tq::testing::makeLogger("ZUNO");
    // The most verbose level, so the logger's level filters out no priority.
    logger->setLogLevel(tq::log::LogLevel::VERBOSE);
    Poco::AutoPtr<qevservicezuno::LogChannel> channel(new qevservicezuno::LogChannel(logger));
    // Poco priorities 1 to 8 run from fatal to trace; 0 and 9 lie outside that range.
    for (int priority = 0; priority <= 9; ++priority) {
        channel->log(Poco::Message("zuno", "line " + std::to_string(priority),
                                   static_cast<Poco::Message::Priority>(priority)));
    }
    std::vector<std::string> seen;
    for (const auto& record : capture.records()) {
        seen.push_back(std::to_string(static_cast<int>(record.level)) + " " + record.text);
    }
    // ara::log levels: 1 fatal, 2 error, 3 warn, 4 info, 5 debug, 6 verbose.
    EXPECT_EQ((std::vector<std::string>{"1 line 1", "2 line 2", "2 line 3", "3 line 4", "4 line 5", "4 line 6",
                                        "5 line 7", "6 line 8"}),
              seen);
}

// Writes nothing; enabled up to a threshold the test moves.
class ThresholdLogger : public tq::log::LoggerBase {
public:
    // The levels are ordered so that a lower value is more severe. Everything up to this threshold
    // is enabled.
    tq::log::LogLevel threshold = tq::log::LogLevel::WARNING;
    bool isLogEnabled(tq::log::LogLevel level) override {
        // OFF is never enabled, whatever the threshold.
        return level != tq::log::LogLevel::OFF && level <= threshold;
    }
    tq::log::LogStream getLogStream(tq::log::LogLevel level) override { return tq::log::LogStream(this, level); }
    void setLogLevel(tq::log::LogLevel level) override { threshold = level; }
    void log(tq::log::LogLevel, const std::string&) override {}
    void fatal(const std::string&) override {}
    void error(const std::string&) override {}
    void warning(const std::string&) override {}
    void info(const std::string&) override {}
    void debug(const std::string&) override {}
    void verbose(const std::string&) override {}
};

TEST(ZunoLogChannel, TakesWhatTheLoggerWritesAtThatMoment) {
    auto logger = std::make_shared<ThresholdLogger>();
    Poco::AutoPtr<qevservicezuno::LogChannel> channel(new qevservicezuno::LogChannel(logger));
    // With WARNING as the threshold, error and warning are taken but information is not.
    EXPECT_TRUE(channel->takes(Poco::Message::PRIO_ERROR));
    EXPECT_TRUE(channel->takes(Poco::Message::PRIO_WARNING));
    EXPECT_FALSE(channel->takes(Poco::Message::PRIO_INFORMATION));
    // The channel asks the logger on each call, so moving the threshold changes the answer at
    // once.
    logger->threshold = tq::log::LogLevel::VERBOSE;
    EXPECT_TRUE(channel->takes(Poco::Message::PRIO_TRACE));
    // Priority 0 is never taken.
    EXPECT_FALSE(channel->takes(static_cast<Poco::Message::Priority>(0)));
}

TEST_F(ZunoOutputModuleTest, ReportsAreQueuedUnderTheCoresTransactionIdAndReadOnTheModuleThread) {
    startConfigured();
    auto notification = std::make_shared<qev::Notification>();
    notification->setName("Fuel low");
    notification->setId(0xA05A);
    auto channel = std::make_shared<qev::Channel>();
    channel->setUuid("c1");
    channel->setName("primary");
    channel->setChannelTypeUuid(zuno->getChannelTypes()[0]->getUuid());
    channel->setActiveNotification(notification);

    // Each call returns the transaction id it was given.
    EXPECT_EQ(21u, zuno->notificationUpdated(21, notification).getValue());
    EXPECT_EQ(22u, zuno->activeNotificationChanged(22, {channel}).getValue());
    EXPECT_EQ(23u, zuno->channelDeleted(23, "c1").getValue());
    EXPECT_EQ(24u, zuno->channelTypeDeleted(24, "t1").getValue());
    EXPECT_EQ(25u, zuno->provideService(25).getValue());
    // An invalid id is replaced by a fresh, valid one, which shows up in the processed message.
    const auto fresh = zuno->parameterDeleted(tq::TransactionId(), "p1");
    ASSERT_TRUE(fresh.isValid());

    // The last message queued is awaited. The earlier lines are then checked without waiting,
    // since one thread reads the queue in order.
    ASSERT_TRUE(processed("Message(type=PARAMETER_DELETED id=" + std::to_string(fresh.getValue()) + " uuid=p1)"));
    EXPECT_TRUE(capture.contains(
        "Process Message(type=NOTIFICATION_UPDATED id=21 notification=(uuid=" + notification->getUuid() +
        " name=Fuel low id=0xA05A presentationState=presentation_initialized))"));
    EXPECT_TRUE(
        capture.contains("Process Message(type=ACTIVE_NOTIFICATION_CHANGED id=22 channel=null "
                         "channelsToUpdate={ { 0:(uuid=c1 name=primary active=0 busyPrio=0 "
                         "activeNotification=Fuel low channelType=" +
                         zuno->getChannelTypes()[0]->getUuid() + ") }})"));
    // The deleted channel's message lists no channels to update.
    EXPECT_TRUE(capture.contains("Process Message(type=CHANNEL_DELETED id=23 channel=null channelsToUpdate={ { }})"));
    EXPECT_TRUE(capture.contains("Process Message(type=PROVIDE_ZUNO_SERVICE id=25)"));
    for (const auto& text : capture.texts("ZUNO")) {
        EXPECT_EQ(std::string::npos, text.find("Cannot process")) << text;
        // The message queued under id 24 must not exist (a uuid may well contain "id=24").
        EXPECT_EQ(std::string::npos, text.find(" id=24 ")) << text;
        EXPECT_EQ(std::string::npos, text.find(" id=24)")) << text;
    }
}

TEST_F(ZunoOutputModuleTest, EmptyListOfChangedChannelsIsStillOneMessage) {
    startConfigured();
    // An empty list still yields one queued message.
    zuno->activeNotificationChanged(8, {});
    EXPECT_TRUE(processed("Message(type=ACTIVE_NOTIFICATION_CHANGED id=8 channel=null channelsToUpdate={ { }})"));
}

// ---- Mirroring into the service and client writes ---------------------------------------

using PresentationState = qev::Notification::PresentationState;
using Necessity = qev::Notification::ConfirmationNecessity;

// A notification of the given id, state and necessity, shown on the given master channel type.
std::shared_ptr<qev::Notification> notification(unsigned id, PresentationState state, Necessity necessity,
                                                const std::string& master = "PrimaryDisplay") {
    auto result = std::make_shared<qev::Notification>();
    result->setName("notification");
    result->setId(id);
    result->setPresentationState(state);
    result->setUserConfirmationRequired(necessity);
    result->setMasterChannelType(master);
    return result;
}

/// The uuid of an element's reference member: the referenced element shows its "id".
std::string referenced(const Poco::JSON::Object::Ptr& object, const std::string& name) {
    const auto value = object ? object->get(name) : Poco::Dynamic::Var();
    if (value.isEmpty() || value.type() != typeid(Poco::JSON::Object::Ptr)) {
        return "<none>";
    }
    return value.extract<Poco::JSON::Object::Ptr>()->getValue<std::string>("id");
}

/// The uuids of the parameters a notification element refers to, joined by ","; "<none>" for a
/// member that is no list (a parameter that is gone shows as null).
std::string referencedParameters(const Poco::JSON::Object::Ptr& object) {
    const auto value = object ? object->get("parameter") : Poco::Dynamic::Var();
    if (value.isEmpty() || value.type() != typeid(Poco::JSON::Array::Ptr)) {
        return "<none>";
    }
    std::string result;
    const auto parameters = value.extract<Poco::JSON::Array::Ptr>();
    for (std::size_t i = 0; i < parameters->size(); ++i) {
        // getObject gives null for an entry that is no object, and such an entry is shown as
        // "null".
        const auto entry = parameters->getObject(static_cast<unsigned>(i));
        result += (i == 0 ? "" : ",") + (entry ? entry->getValue<std::string>("id") : std::string("null"));
    }
    return result;
}

/// A client's new channel of the channel type: the status; its uuid when created.
std::pair<int, std::string> clientChannel(const std::string& name, const std::string& channelTypeUri, bool active) {
    // The body has just the three members that channel creation allows.
    const auto [status, body] =
        send(Poco::Net::HTTPRequest::HTTP_POST, "/api/v1/Veldran/channels",
             R"({"channeltype":")" + channelTypeUri + R"(","name":")" + name + R"(","active":)" +
                 (active ? "true" : "false") + "}");
    std::string uuid;
    if (status == 201) {
        // The uuid is found by name in the listing rather than in the create answer. When names
        // repeat, the last match wins, and only the first listed page is searched.
        const auto names = data("channels").extract<Poco::JSON::Array::Ptr>();
        for (std::size_t i = 0; i < names->size(); ++i) {
            if (names->getObject(i)->getValue<std::string>("name") == name) {
                uuid = names->getObject(i)->getValue<std::string>("id");
            }
        }
    }
    return {status, uuid};
}

class ZunoMirrorTest : public ZunoOutputModuleTest {
protected:
    // An assert in SetUp ends the test before its body runs.
    void SetUp() override {
        startConfigured();
        types = zuno->getChannelTypes();
        ASSERT_EQ(4u, types.size());
    }

    /// Waits until the module thread took everything queued so far.
    void settle() {
        // A marker with a fresh id goes through the queue. Because the queue is read in order,
        // seeing it processed means everything queued before it was processed too.
        const auto marker = zuno->provideService(tq::TransactionId());
        ASSERT_TRUE(processed("Message(type=PROVIDE_ZUNO_SERVICE id=" + std::to_string(marker.getValue()) + ")"));
    }

    /// A channel of the core, of the i-th channel type, created in the service.
    std::shared_ptr<qev::Channel> coreChannel(const std::string& name, std::size_t type,
                                              std::shared_ptr<qev::Notification> shown = nullptr) {
        auto channel = std::make_shared<qev::Channel>();
        // A fresh uuid per channel, so channels never collide in the service.
        channel->setUuid(tq::UuidGenerator::generateUuid());
        channel->setName(name);
        channel->setActive(true);
        channel->setChannelTypeUuid(types[type]->getUuid());
        channel->setActiveNotification(std::move(shown));
        // Queued but not awaited. The returned channel stays shared, so later changes to it are
        // what a later report carries.
        zuno->channelCreated(tq::TransactionId(), channel);
        return channel;
    }

    /// A client's new channel of the i-th channel type: the status; its uuid when created.
    std::pair<int, std::string> clientChannel(const std::string& name, std::size_t type, bool active) {
        return ::clientChannel(name, types[type]->getUri(), active);
    }

    /// The requests the core got after its channel types.
    std::vector<std::string> coreLines() const {
        std::vector<std::string> result;
        for (const auto& line : core->lines()) {
            // rfind with position 0 tests for the prefix, dropping only the start-up channel type
            // hand-over.
            if (line.rfind("[INVALID_ID] createChanneltypes", 0) != 0) {
                result.push_back(line);
            }
        }
        return result;
    }

    /// The same without their (fresh) transaction ids.
    std::vector<std::string> requests() const {
        auto result = coreLines();
        for (auto& line : result) {
            // Every line of the recording input begins with "[id] "; this strips it.
            line = line.substr(line.find("] ") + 2);
        }
        return result;
    }

    std::vector<std::shared_ptr<qev::ChanneltypeOutputObject>> types;
};

TEST_F(ZunoMirrorTest, NotificationIsWrittenWithItsParametersAndTheVehicleStatusElementRefersToIt) {
    // The parameter name "%1" is kept as given.
    auto distance = std::make_shared<qev::Parameter>(parameter("%1"));
    distance->id = tq::UuidGenerator::generateUuid();
    distance->distanceValue = 12;
    auto unknown = std::make_shared<qev::Parameter>(parameter("%2"));
    // This parameter is never created in the service.
    unknown->id = tq::UuidGenerator::generateUuid();
    zuno->parameterCreated(tq::TransactionId(), distance);
    auto vehicleStatus = std::make_shared<qev::VehicleStatusNotificationElement>("VehicleStatusObject");
    zuno->vehicleStatusNotificationElementCreated(tq::TransactionId(), vehicleStatus);
    auto shown = notification(0xA05A, PresentationState::INITIALIZED, Necessity::REQUIRED);
    shown->setParameters({distance, unknown});
    vehicleStatus->addVehicleStatusnotification(shown);
    zuno->notificationCreated(tq::TransactionId(), shown, vehicleStatus);
    settle();

    const auto stored = element("notifications", shown->getUuid());
    EXPECT_EQ("41050", member(stored, "notificationId"));
    EXPECT_EQ("\"ConfirmationRequired\"", member(stored, "userConfirmationRequired"));
    EXPECT_EQ("\"presentation_initialized\"", member(stored, "presentationState"));
    // The parameter not in the service is left out of the references.
    const auto parameters = stored->getArray("parameter");
    ASSERT_TRUE(parameters);
    ASSERT_EQ(1u, parameters->size());
    EXPECT_EQ(distance->id, parameters->getObject(0)->getValue<std::string>("id"));
    EXPECT_EQ("12", member(element("parameters", distance->id), "distanceValue"));
    // The vehicle status element refers to the notification, given with it when the notification
    // was created.
    const auto listed = element("vehicleStatusNotifications", vehicleStatus->getUuid())->getArray("vehicleStatusNotifications");
    ASSERT_TRUE(listed);
    ASSERT_EQ(1u, listed->size());
    EXPECT_EQ(shown->getUuid(), listed->getObject(0)->getValue<std::string>("id"));

    shown->setPresentationState(PresentationState::MINIMAL_DURATION_REACHED);
    shown->setConfirmedByUser(true);
    // An update writes the new state and the confirmation into the stored element.
    zuno->notificationUpdated(tq::TransactionId(), shown);
    settle();
    EXPECT_EQ("\"reached_minimal_presentation_duration\"", member(element("notifications", shown->getUuid()), "presentationState"));
    EXPECT_EQ("true", member(element("notifications", shown->getUuid()), "confirmedByUser"));

    // Deleted: the element no longer lists it, and it is gone.
    auto emptied = std::make_shared<qev::VehicleStatusNotificationElement>("VehicleStatusObject");
    // An emptied element under the same uuid replaces the stored list, so the deleted notification
    // leaves it.
    emptied->setUuid(vehicleStatus->getUuid());
    zuno->notificationDeleted(tq::TransactionId(), shown->getUuid(), emptied);
    zuno->parameterDeleted(tq::TransactionId(), distance->id);
    settle();
    // The deleted notification and parameter are both gone from the service.
    EXPECT_FALSE(element("notifications", shown->getUuid()));
    EXPECT_FALSE(element("parameters", distance->id));
    const auto stillListed = member(element("vehicleStatusNotifications", vehicleStatus->getUuid()), "vehicleStatusNotifications");
    EXPECT_EQ(std::string::npos, stillListed.find(shown->getUuid())) << stillListed;
}

TEST_F(ZunoMirrorTest, AParameterUpdateReplacesTheStoredValuesAndKeepsTheIdentity) {
    auto distance = std::make_shared<qev::Parameter>(parameter("0xA05A Pos: 2"));
    distance->id = tq::UuidGenerator::generateUuid();
    distance->distanceValue = 250;
    distance->distanceUnit = qev::Parameter::DistanceUnit::M;
    distance->textValue = "to the exit";
    zuno->parameterCreated(tq::TransactionId(), distance);
    settle();
    // The unit code M is stored as the text "m".
    ASSERT_EQ("\"m\"", member(element("parameters", distance->id), "distanceUnit"));

    // The model dropped the unit and the text: they leave the stored element.
    distance->distanceUnit.reset();
    distance->textValue.reset();
    // The new values are stored and the dropped optionals are removed, not kept from the old
    // element.
    distance->distanceValue = 100;
    zuno->parameterUpdated(tq::TransactionId(), distance);
    settle();
    const auto stored = element("parameters", distance->id);
    EXPECT_EQ("<absent>", member(stored, "distanceUnit"));
    EXPECT_EQ("<absent>", member(stored, "textValue"));
    EXPECT_EQ("100", member(stored, "distanceValue"));
    // The id, uri and name stay as they were.
    EXPECT_EQ("\"" + distance->id + "\"", member(stored, "id"));
    EXPECT_EQ("\"/Veldran/parameters/" + distance->id + "\"", member(stored, "uri"));
    EXPECT_EQ("\"0xA05A Pos: 2\"", member(stored, "name"));
}

// Two notifications that use one parameter element: the core keeps a parameter of its own for
// each, under the element's uuid, and deletes it (once) with one of them.
struct SharedParameterCase {
    const char* name;
    bool firstGoesFirst;
};

// Prints the case by its name in test output.
void PrintTo(const SharedParameterCase& tested, std::ostream* out) { *out << tested.name; }

class ZunoSharedParameter : public ZunoMirrorTest, public ::testing::WithParamInterface<SharedParameterCase> {};

TEST_P(ZunoSharedParameter, StaysWhileAListedNotificationUsesItAndEveryOneShowsIt) {
    const auto uuid = tq::UuidGenerator::generateUuid();
    std::vector<std::shared_ptr<qev::Notification>> notifications;
    // Both parameters share one uuid but belong to different notifications. The second create must
    // not fail as a duplicate insert, which the check on "Failed to insert" covers.
    for (const unsigned id : {0xA642U, 0xA643U}) {
        auto own = std::make_shared<qev::Parameter>(parameter("slot"));
        own->id = uuid;
        own->notificationId = id;
        own->distanceValue = 12;
        zuno->parameterCreated(tq::TransactionId(), own);
        auto shown = notification(id, PresentationState::INITIALIZED, Necessity::OPTIONAL);
        shown->setUuid(tq::UuidGenerator::generateUuid());
        shown->setParameters({own});
        zuno->notificationCreated(tq::TransactionId(), shown, nullptr);
        notifications.push_back(shown);
    }
    settle();
    for (const auto& shown : notifications) {
        // Both notifications refer to the one parameter element.
        EXPECT_EQ(uuid, referencedParameters(element("notifications", shown->getUuid()))) << shown->getId();
    }

    // The core reports the parameter's deletion with the notification whose parameter it kept
    // in its table, the first one, whichever goes first.
    const auto& gone = notifications[GetParam().firstGoesFirst ? 0 : 1];
    const auto& staying = notifications[GetParam().firstGoesFirst ? 1 : 0];
    zuno->notificationDeleted(tq::TransactionId(), gone->getUuid(), nullptr);
    // The core reports the deletion right after the first notification leaves, but only in the
    // case where the first one is the one leaving.
    if (GetParam().firstGoesFirst) {
        zuno->parameterDeleted(tq::TransactionId(), uuid);
    }
    settle();
    // The parameter stays while a notification still refers to it.
    EXPECT_TRUE(element("parameters", uuid));
    EXPECT_EQ(uuid, referencedParameters(element("notifications", staying->getUuid())));

    zuno->notificationDeleted(tq::TransactionId(), staying->getUuid(), nullptr);
    if (!GetParam().firstGoesFirst) {
        zuno->parameterDeleted(tq::TransactionId(), uuid);
    }
    settle();
    // Once no notification refers to it and its deletion has been reported, the element is gone.
    EXPECT_FALSE(element("parameters", uuid));
    for (const auto& text : zunoTexts()) {
        EXPECT_EQ(std::string::npos, text.find("Failed to insert")) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Zuno, ZunoSharedParameter,
                         ::testing::Values(SharedParameterCase{"TheCoresOwnerGoesFirst", true},
                                           SharedParameterCase{"TheOtherGoesFirst", false}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// Two channels of the PrimaryDisplay type show 0xA05A; an Audio channel shows a notification whose
// master is HUD; one channel shows nothing.
TEST_F(ZunoMirrorTest, ShownNotificationIsWrittenOnceAndItsPresentationStartedOnlyOnItsMasterChannelType) {
    auto primary = notification(0xA05A, PresentationState::STARTED, Necessity::REQUIRED, "PrimaryDisplay");
    auto elsewhere = notification(0xA064, PresentationState::STARTED, Necessity::OPTIONAL, "HUD");
    zuno->notificationCreated(tq::TransactionId(), primary, nullptr);
    zuno->notificationCreated(tq::TransactionId(), elsewhere, nullptr);
    const auto left = coreChannel("left", 0, primary);
    const auto right = coreChannel("right", 0, primary);
    const auto audio = coreChannel("audio", 2, elsewhere);
    const auto idle = coreChannel("idle", 1);
    ASSERT_EQ(22u, zuno->activeNotificationChanged(22, {left, right, audio, idle}).getValue());
    settle();

    // Only one presentationStarted request reaches the core, under the message's id 22. It is for
    // 0xA05A, since the other notification is not shown on its master channel type.
    EXPECT_EQ(std::vector<std::string>{"[22] presentationStarted 0xA05A"}, coreLines());
    for (const auto& channel : {left, right}) {
        EXPECT_EQ(primary->getUuid(), referenced(element("channels", channel->getUuid()), "activeNotification"));
        EXPECT_EQ(types[0]->getUuid(), referenced(element("channels", channel->getUuid()), "channeltype"));
    }
    EXPECT_EQ(elsewhere->getUuid(), referenced(element("channels", audio->getUuid()), "activeNotification"));
    // A channel that shows nothing has no active notification.
    EXPECT_EQ("<absent>", member(element("channels", idle->getUuid()), "activeNotification"));
    EXPECT_EQ("\"presentation_started\"", member(element("notifications", primary->getUuid()), "presentationState"));
    // Each channel's state is logged; 0xA05A appears as A05A.
    EXPECT_TRUE(capture.contains("Channel: idle, Active notification in channel: null"));
    EXPECT_TRUE(capture.contains("Channel: left, Active notification in channel: A05A, Presentation State: presentation_started"));

    // Nothing shown any more: the channel's reference is cleared.
    left->setActiveNotification(nullptr);
    zuno->activeNotificationChanged(23, {left});
    settle();
    // Clearing the model's active notification removes the stored reference.
    EXPECT_EQ("<absent>", member(element("channels", left->getUuid()), "activeNotification"));
}

TEST_F(ZunoMirrorTest, CoreChannelWithoutChannelTypeIsWrittenWithoutIt) {
    auto channel = std::make_shared<qev::Channel>();
    channel->setUuid(tq::UuidGenerator::generateUuid());
    channel->setName("loose");
    zuno->channelCreated(tq::TransactionId(), channel);
    settle();
    const auto stored = element("channels", channel->getUuid());
    // A channel without a channel type or an active notification is stored without those members,
    // and busyPrio defaults to 0.
    EXPECT_EQ("<absent>", member(stored, "channeltype"));
    EXPECT_EQ("<absent>", member(stored, "activeNotification"));
    EXPECT_EQ("0", member(stored, "busyPrio"));

    zuno->channelDeleted(tq::TransactionId(), channel->getUuid());
    settle();
    EXPECT_FALSE(element("channels", channel->getUuid()));
}

TEST_F(ZunoMirrorTest, ClientCreatesAChannelThatTheCoreGetsUnderAFreshTransactionId) {
    const auto [status, uuid] = clientChannel("cluster", 0, true);
    ASSERT_EQ(201, status);
    settle();
    const auto lines = coreLines();
    ASSERT_EQ(1u, lines.size());
    // The client's channel reaches the core under a fresh, valid transaction id.
    EXPECT_EQ(0u, lines[0].find("["));
    EXPECT_EQ(std::string::npos, lines[0].find("INVALID_ID"));
    // The core's report of it updates the client's element instead of creating a second one.
    auto reported = std::make_shared<qev::Channel>();
    reported->setUuid(uuid);
    reported->setName("cluster");
    reported->setActive(true);
    reported->setBusyPrio(5);
    reported->setChannelTypeUuid(types[0]->getUuid());
    // The core's own report of the same uuid updates the client's element instead of adding a
    // second one.
    zuno->channelCreated(tq::TransactionId(), reported);
    settle();
    EXPECT_EQ("5", member(element("channels", uuid), "busyPrio"));
    EXPECT_EQ(1u, elementNames(get("/api/v1/Veldran/channels").second).size());

    // An inactive channel beside an active one of its type is accepted; alone it is refused.
    EXPECT_EQ(201, clientChannel("dash", 0, false).first);
    // The fourth type has no active channel, so an inactive one is refused. The C++ text
    // "lonely\\n" becomes a JSON escape for a newline, and the log shows that newline as \x0a.
    EXPECT_EQ(400, clientChannel("lonely\\n", 3, false).first);
    EXPECT_TRUE(capture.contains("No other active channels with channeltype of channel lonely\\x0a"));
    EXPECT_EQ((std::vector<std::string>{"cluster", "dash"}), elementNames(get("/api/v1/Veldran/channels").second));
    // Only the accepted creations reach the core, each with busyPrio 0.
    EXPECT_EQ((std::vector<std::string>{"createChannel cluster active=1 busyPrio=0 channelType=" + types[0]->getUuid(),
                                        "createChannel dash active=0 busyPrio=0 channelType=" + types[0]->getUuid()}),
              requests());
}

TEST_F(ZunoMirrorTest, ClientChannelsAreCapped) {
    for (std::size_t i = 0; i < qev::ZunoOutputModuleImpl::MAX_CHANNELS; ++i) {
        // Spread over the four types in turn, so each type has active channels.
        ASSERT_EQ(201, clientChannel("c" + std::to_string(i), i % 4, true).first) << i;
    }
    // Past MAX_CHANNELS (256, per the log line) a creation is refused with 400.
    EXPECT_EQ(400, clientChannel("one too many", 0, true).first);
    EXPECT_TRUE(capture.contains("Could not create XObject of type CHANNELS. The service holds 256 channels already."));
    // Pages hold at most 100: the last page of 256 begins at 255.
    EXPECT_EQ(1u, elementNames(get("/api/v1/Veldran/channels?$offset=" +
                                   std::to_string(qev::ZunoOutputModuleImpl::MAX_CHANNELS - 1)).second).size());
}

// One client write to a channel: the body, the expected status, the core request if any, and the
// stored active and busyPrio afterwards.
struct ChannelWrite {
    const char* body;
    int status;
    /// The request the core gets ("<uuid>" for the channel's), or none.
    const char* request;
    const char* activeAfter;
    const char* busyPrioAfter;
};

class ZunoChannelWrite : public ZunoMirrorTest, public ::testing::WithParamInterface<ChannelWrite> {};

TEST_P(ZunoChannelWrite, ReachesTheCoreOnlyWhenAcceptedAndStoredFirst) {
    const auto [created, uuid] = clientChannel("cluster", 0, true);
    ASSERT_EQ(201, created);

    EXPECT_EQ(GetParam().status, post("channels/" + uuid, GetParam().body));
    settle();
    // The channel's creation is always the first request; a write adds at most one more.
    auto expected = std::vector<std::string>{"createChannel cluster active=1 busyPrio=0 channelType=" + types[0]->getUuid()};
    if (GetParam().request) {
        std::string request = GetParam().request;
        // "<uuid>" has six characters and is replaced by the created channel's uuid.
        request.replace(request.find("<uuid>"), 6, uuid);
        expected.push_back(request);
    }
    EXPECT_EQ(expected, requests());
    const auto stored = element("channels", uuid);
    EXPECT_EQ(GetParam().activeAfter, member(stored, "active"));
    // The channel was created without busyPrio, so it stays absent unless a write is accepted.
    EXPECT_EQ(GetParam().busyPrioAfter, member(stored, "busyPrio"));
}

INSTANTIATE_TEST_SUITE_P(
    Zuno, ZunoChannelWrite,
    ::testing::Values(ChannelWrite{R"({"active":true,"busyPrio":7})", 200, "setChannelIsActiveAndBusyPrio <uuid> 1 7",
                                   "true", "7"},
                      ChannelWrite{R"({"active":true})", 200, "setChannelIsActive <uuid> 1", "true", "<absent>"},
                      // "active" is required beside "busyPrio".
                      ChannelWrite{R"({"busyPrio":3})", 400, nullptr, "true", "<absent>"},
                      // The only active channel of its type stays active.
                      ChannelWrite{R"({"active":false})", 400, nullptr, "true", "<absent>"},
                      ChannelWrite{R"({"active":true,"busyPrio":"many"})", 400, nullptr, "true", "<absent>"},
                      ChannelWrite{R"({"active":true,"busyPrio":-1})", 400, nullptr, "true", "<absent>"},
                      ChannelWrite{R"({"active":true,"busyPrio":4294967296})", 400, nullptr, "true", "<absent>"},
                      // Members no rule allows are refused before the module sees them.
                      ChannelWrite{R"({"active":true,"name":"renamed"})", 403, nullptr, "true", "<absent>"}));

// One confirmation: the notification's necessity and state, the body, the expected status, and the
// suffix of the core request, or none.
struct Confirmation {
    Necessity necessity;
    PresentationState state;
    const char* body;
    int status;
    /// The request the core gets after "setNotificationConfirmed <uuid>", or none.
    const char* request;
};

class ZunoConfirmation : public ZunoMirrorTest, public ::testing::WithParamInterface<Confirmation> {};

TEST_P(ZunoConfirmation, IsAcceptedOnlyForAConfirmableNotificationOutsideItsPresentationStart) {
    const auto shown = notification(0xA05A, GetParam().state, GetParam().necessity);
    zuno->notificationCreated(tq::TransactionId(), shown, nullptr);
    settle();

    EXPECT_EQ(GetParam().status, post("notifications/" + shown->getUuid(), GetParam().body));
    settle();
    // Only an accepted confirmation queues a request, and only then is confirmedByUser stored as
    // true.
    EXPECT_EQ(GetParam().request ? std::vector<std::string>{"setNotificationConfirmed " + shown->getUuid() +
                                                            GetParam().request}
                                 : std::vector<std::string>{},
              requests());
    EXPECT_EQ(GetParam().request ? "true" : "false",
              member(element("notifications", shown->getUuid()), "confirmedByUser"));
}

// A confirmation of a waiting notification tells the core that its client was answered so: the
// core may have begun to show it before the confirmation reaches it.
INSTANTIATE_TEST_SUITE_P(
    Zuno, ZunoConfirmation,
    ::testing::Values(
        Confirmation{Necessity::REQUIRED, PresentationState::MINIMAL_DURATION_REACHED, R"({"confirmedByUser":true})", 200,
                     ""},
        Confirmation{Necessity::OPTIONAL, PresentationState::FINISHED, R"({"confirmedByUser":true})", 200, ""},
        Confirmation{Necessity::OPTIONAL, PresentationState::INITIALIZED, R"({"confirmedByUser":true})", 200,
                     " acceptedWhileWaiting"},
        Confirmation{Necessity::OPTIONAL, PresentationState::POSTPONED, R"({"confirmedByUser":true})", 200,
                     " acceptedWhileWaiting"},
        Confirmation{Necessity::REQUIRED, PresentationState::STARTED, R"({"confirmedByUser":true})", 400, nullptr},
        Confirmation{Necessity::NOT_REQUIRED, PresentationState::MINIMAL_DURATION_REACHED,
                     R"({"confirmedByUser":true})", 400, nullptr},
        Confirmation{Necessity::REQUIRED, PresentationState::MINIMAL_DURATION_REACHED, R"({"confirmedByUser":false})",
                     400, nullptr},
        Confirmation{Necessity::REQUIRED, PresentationState::MINIMAL_DURATION_REACHED, R"({"priority":1})", 403,
                     nullptr}));

TEST_F(ZunoMirrorTest, ClientsMayNotDeleteNorWriteOtherResources) {
    const auto [created, uuid] = clientChannel("cluster", 0, true);
    ASSERT_EQ(201, created);
    // No deletion is allowed, so any error status will do, and the channel stays.
    EXPECT_GE(send(Poco::Net::HTTPRequest::HTTP_DELETE, "/api/v1/Veldran/channels/" + uuid, "").first, 400);
    EXPECT_TRUE(element("channels", uuid));
    // Channel types cannot be created by clients; the four made at start remain.
    EXPECT_GE(post("channeltypes", R"({"name":"Haptic"})"), 400);
    EXPECT_EQ(4u, elementNames(get("/api/v1/Veldran/channeltypes").second).size());
}

TEST_F(ZunoMirrorTest, ConfirmationWithoutItsFlagQueuesNothingAndAnUnknownResourceHasNoName) {
    auto unconfirmed = std::make_shared<NotificationOutputObject>();
    unconfirmed->setUuid(tq::UuidGenerator::generateUuid());
    // A view whose confirmedByUser is false queues nothing and logs a failure.
    zuno->confirmNotification(unconfirmed, qev::ConfirmationPromise::NONE);
    settle();
    EXPECT_TRUE(requests().empty());
    EXPECT_TRUE(capture.contains("NotificationConfirmation failed. ConfirmedByUser was false..."));

    // Resource code 6 is outside the known resources; it gives an empty name and a log line.
    EXPECT_EQ("", zuno->getQevResourceName(static_cast<qev::ZunoOutputModuleImpl::QevResource>(6)));
    EXPECT_TRUE(capture.contains("Resource is not existing!"));
}

// ---- In front of the core ----------------------------------------------------------------

/// The module and a core wired as the start-up wires them, but with a recording core in between
/// that holds the module's confirmations back until the test lets them through; the core's
/// timers on a manual clock.
class ZunoInFrontOfTheCore : public ::testing::Test {
protected:
    // The module sends to toCore, which passes requests on to the real core but holds
    // confirmations back until passConfirmations() is called.
    ZunoInFrontOfTheCore() {
        persistency->setLogger(tq::testing::makeLogger("PERS"));
        EXPECT_TRUE(persistency->initialize());
        core->setLogger(tq::testing::makeLogger("CORE"));
        zuno->setLogger(tq::testing::makeLogger("ZUNO"));
        core->setTransactionIdGenerator(ids);
        zuno->setTransactionIdGenerator(ids);
        core->setTimerManager(clock);
        core->setNotificationCreationInterface(persistency->getNotificationCreationInterface());
        core->setQevConfiguationInterface(persistency->getQevNotificationConfigurationInterface());
        // The core's reports reach the module's output interface.
        core->addObjectOutputMessageInterface(zuno->getObjectOutputMessageInterface());
        zuno->setQevConfiguationInterface(persistency->getQevNotificationConfigurationInterface());
        zuno->setObjectInputMessageInterface(toCore);
    }
    ~ZunoInFrontOfTheCore() override {
        // The core stops first, so it sends nothing to a module that is already stopped.
        core->stop();
        zuno->stop();
        zuno->shutdown();
    }

    /// Waits until the core, and after it the module, took everything queued so far.
    void settle() {
        // The marker passes through the core to the module. Its id is not known here, so the
        // markers are counted instead: the n-th settle waits for n processed markers.
        core->provideZunoService();
        ++settled_;
        const std::regex marker("Process Message\\(type=PROVIDE_ZUNO_SERVICE id=\\d+\\)");
        ASSERT_TRUE(capture.waitForCount(
            [&](const ara::log::LogRecord& r) { return r.context == "ZUNO" && std::regex_match(r.text, marker); },
            settled_));
    }

    /// The uuid of the listed notification of this id; empty when none is listed.
    static std::string uuidOf(unsigned id) {
        // Only the first listed page is searched.
        const auto listed = data("notifications").extract<Poco::JSON::Array::Ptr>();
        for (std::size_t i = 0; i < listed->size(); ++i) {
            if (listed->getObject(i)->getValue<unsigned>("notificationId") == id) {
                return listed->getObject(i)->getValue<std::string>("id");
            }
        }
        return "";
    }

    ara::log::LogCapture capture;
    std::shared_ptr<tq::TransactionIdGenerator> ids = std::make_shared<tq::TransactionIdGenerator>();
    // Declared before the core, because the core's clock function copies this pointer while the
    // core is being built.
    std::shared_ptr<tq::testing::ManualTimerManager> clock = std::make_shared<tq::testing::ManualTimerManager>();
    std::shared_ptr<qev::PersistencyModuleImpl> persistency = std::make_shared<qev::PersistencyModuleImpl>();
    std::shared_ptr<qev::CoreModuleImpl> core =
        std::make_shared<qev::CoreModuleImpl>([clock = clock] { return clock->now(); });
    // Declared after the core, since it wraps the core's input interface.
    std::shared_ptr<qev::testing::RecordingObjectInput> toCore =
        std::make_shared<qev::testing::RecordingObjectInput>(core->getObjectInputMessageInterface());
    std::shared_ptr<qev::ZunoOutputModuleImpl> zuno = std::make_shared<qev::ZunoOutputModuleImpl>();

private:
    // How many markers have been awaited so far.
    std::size_t settled_ = 0;
};

// 0xA650 waits behind 0xA05A on the one PrimaryDisplay channel; a display confirms it, and the
// service answers by what it stores (waiting) while the core, its channel freed, begins to show
// it before the confirmation reaches it. The answer stands: the notification ends confirmed.
TEST_F(ZunoInFrontOfTheCore, ConfirmationAnsweredWhileWaitingEndsConfirmedThoughTheCoreStartedShowingItSince) {
    ASSERT_TRUE(zuno->initialize() && core->initialize());
    ASSERT_TRUE(core->start() && zuno->start());
    // The marker is processed only after the start-up channel types have passed through the core.
    settle();  // the channel types have reached the core
    const auto [created, cluster] = clientChannel("cluster", zuno->getChannelTypes()[0]->getUri(), true);
    ASSERT_EQ(201, created);
    // 0xA05A takes the one PrimaryDisplay channel.
    core->validateNotification(tq::TransactionId(), 0xA05A);
    ASSERT_TRUE(capture.waitForText("Started timers for activated Notification=A05A", "CORE"));
    // Advanced one second.
    clock->advance(std::chrono::seconds(1));  // past its minimal show time: a switch-off ends it at once
    core->validateNotification(tq::TransactionId(), 0xA650);
    settle();
    const auto waiting = uuidOf(0xA650);
    // 0xA650 is still waiting when the display confirms it.
    ASSERT_EQ("\"presentation_initialized\"", member(element("notifications", waiting), "presentationState"));

    // The service answers from what it stores, which is still waiting, so the confirmation is
    // accepted.
    EXPECT_EQ(200, post("notifications/" + waiting, R"({"confirmedByUser":true})"));
    core->invalidateNotification(tq::TransactionId(), 0xA05A);
    // The core now shows 0xA650, while the confirmation is still held back.
    ASSERT_TRUE(capture.waitForText("Started timers for activated Notification=A650", "CORE"));
    toCore->passConfirmations();
    settle();

    const auto lines = toCore->lines();
    // Exactly one confirmation reaches the core, marked as accepted while waiting.
    EXPECT_EQ(1, std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
                  return line.find("] setNotificationConfirmed " + waiting + " acceptedWhileWaiting") != std::string::npos;
              }));
    const auto confirmed = element("notifications", waiting);
    // The notification ends finished and confirmed, and the channel is left showing nothing.
    EXPECT_EQ("\"presentation_finished\"", member(confirmed, "presentationState"));
    EXPECT_EQ("true", member(confirmed, "confirmedByUser"));
    EXPECT_EQ("<absent>", member(element("channels", cluster), "activeNotification"));
}

}  // namespace
