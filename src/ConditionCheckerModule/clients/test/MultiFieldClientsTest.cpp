// The subscribing clients with several fields or rich records, on the fake vehicle bus and the
// manual clock: every member of every record takes part in change detection; floating-point
// members compare as numbers and texts byte by byte; the fields of one client are delivered each
// on its own, and a time-out files their statuses errors first, then implausible, in field order.

#include "ClientTrace.h"
#include "RecordProbe.h"

#include <ConditionCheckerModule/ConditionCheckerServiceFactoryAraImpl.h>
#include <ConditionCheckerModule/clients/ServiceClientCarBodyAraImpl.h>
#include <ConditionCheckerModule/clients/ServiceClientExteriorLightAraImpl.h>
#include <ConditionCheckerModule/clients/ServiceClientImmobilizerAraImpl.h>
#include <ConditionCheckerModule/clients/VehicleServiceClientBases.h>
#include <kpx/services/VehicleServiceProxies.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

using ara::com::testing::FakeVehicleBus;

// ---------------------------------------------------------------------------------------------
// Every member of every subscribed field, from the table.

template <class Element, class Record>
struct MemberSteps {
    const char* member;
    std::function<void(Element&, Record&)> probe;
    std::function<void(Element&, Record&)> other;
    std::function<void(Element&, Record&)> clear;
};

struct FieldCase {
    std::string name;
    std::function<void()> run;
};

template <class, class = void>
struct Subscribes : std::false_type {};
template <class Client>
struct Subscribes<Client, std::void_t<decltype(&Client::subscribeToFields)>> : std::true_type {};

// Started with its service found; one element with every member at its probe value is pushed.
// Then, member by member, the same element with only that member at another value, with only
// that member absent, and back: each is a change and delivered as converted. The same element
// once more is none. The client is the process-wide one of the factory; reinitialize leaves it
// as it was found.
template <class Client, class Record, class Element>
void runMembers(std::shared_ptr<Client> (qev::ConditionCheckerServiceFactoryAraImpl::*create)() const,
                void (Client::*registerCallback)(qev::ServiceFieldCallback<Record>), const std::string& service,
                const std::string& field, const std::string& words, const std::vector<MemberSteps<Element, Record>>& members) {
    ara::log::LogCapture capture;
    FakeVehicleBus bus;
    auto timers = std::make_shared<tq::testing::ManualTimerManager>();
    std::vector<std::shared_ptr<std::vector<Record>>> deliveries;

    auto client = (qev::ConditionCheckerServiceFactoryAraImpl().*create)();
    client->setLogger(tq::testing::makeLogger("CHEC"));
    ASSERT_TRUE(client->initialize());
    client->setTimerManager(timers);
    ((*client).*registerCallback)([&](std::shared_ptr<std::vector<Record>> records) { deliveries.push_back(records); });
    ASSERT_TRUE(client->start());
    bus.offer(service);
    bus.pump();

    const auto push = [&](const Element& element) {
        bus.field(service, field).publish(std::vector<Element>{element});
        bus.pump();
    };
    const auto expectDelivered = [&](const Record& record, const std::string& step) {
        ASSERT_FALSE(deliveries.empty()) << step;
        ASSERT_NE(nullptr, deliveries.back()) << step;
        EXPECT_EQ(std::vector<Record>{record}, *deliveries.back()) << step;
    };

    Element all;
    Record converted;
    for (const auto& m : members) {
        m.probe(all, converted);
    }
    push(all);
    expectDelivered(converted, "every member present");
    for (const auto& m : members) {
        auto element = all;
        auto record = converted;
        m.other(element, record);
        push(element);
        expectDelivered(record, std::string(m.member) + " at another value");
        m.clear(element, record);
        push(element);
        expectDelivered(record, std::string(m.member) + " absent");
        push(all);
        expectDelivered(converted, std::string(m.member) + " back");
    }
    const auto changes = deliveries.size();
    push(all);

    EXPECT_EQ(1 + 3 * members.size(), changes);
    EXPECT_EQ(changes, deliveries.size()) << "the same content again is no change";
    EXPECT_TRUE(capture.contains("Update discarded: No modification of converted " + words + " detected."));
    ASSERT_TRUE(client->stop());
    ASSERT_TRUE(client->reinitialize());
    ASSERT_TRUE(client->shutdown());
    EXPECT_EQ(0u, bus.escapedExceptions());
}

template <class Client, class Record, class Element>
void addFieldCase(std::vector<FieldCase>& cases, std::shared_ptr<Client> (qev::ConditionCheckerServiceFactoryAraImpl::*create)() const,
                  void (Client::*registerCallback)(qev::ServiceFieldCallback<Record>), const char* service,
                  const char* field, const char* words, std::vector<MemberSteps<Element, Record>> members) {
    if constexpr (Subscribes<Client>::value) {
        std::string name = words;
        name.replace(name.find('/'), 1, "_");
        cases.push_back({name, [=] { runMembers(create, registerCallback, service, field, words, members); }});
    }
}

std::vector<FieldCase> subscribedFields() {
    using clienttest::fillOther;
    using clienttest::fillProbe;
    std::vector<FieldCase> cases;
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource)                           \
    addFieldCase<qev::ServiceClient##Svc, qev::Svc##_##Field, kpx::services::svc::datatypes::DT_##field##_struct>( \
        cases, &qev::ConditionCheckerServiceFactoryAraImpl::create##Svc##Service,                                \
        &qev::ServiceClient##Svc::register##Field##Callback, #Svc, #field, #Svc "/" #Field, {
#define VEHICLE_MEMBER(Svc, field, Field, member, type, source)                     \
    {#member,                                                                        \
     [](auto& element, auto& record) {                                               \
         fillProbe(element.member);                                                  \
         fillProbe(record.member);                                                   \
     },                                                                              \
     [](auto& element, auto& record) {                                               \
         fillOther(element.member);                                                  \
         fillOther(record.member);                                                   \
     },                                                                              \
     [](auto& element, auto& record) {                                               \
         element.member.reset();                                                     \
         record.member.reset();                                                      \
     }},
#define VEHICLE_FIELD_END(Svc, field, Field) \
    });
#include <kpx/services/VehicleServices.def>
    return cases;
}

class SubscribedField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(SubscribedField, DeliversAChangeOfAnyOneMember) { GetParam().run(); }

INSTANTIATE_TEST_SUITE_P(Fields, SubscribedField, ::testing::ValuesIn(subscribedFields()),
                         [](const auto& tested) { return tested.param.name; });

// ---------------------------------------------------------------------------------------------
// CarBody: the window's opening width compares as a floating-point number.

struct WidthChange {
    std::string name;
    std::optional<float> first;
    std::optional<float> second;
    bool delivered;
};

class CarBodyDoors : public ::testing::TestWithParam<WidthChange>,
                     public clienttest::ClientTrace<qev::ServiceClientCarBodyAraImpl> {};

TEST_P(CarBodyDoors, AreDeliveredWhenTheWindowWidthChangedAsANumber) {
    using kpx::services::carbody::datatypes::DT_CarBody_doors_type;
    using kpx::services::carbody::datatypes::DT_doors_struct;
    int doors = 0;
    int hatches = 0;
    client.registerDoorsCallback([&](auto) { ++doors; });
    client.registerHatchesAndTrapsCallback([&](auto) { ++hatches; });
    client.start();
    bus.offer("CarBody");
    bus.pump();
    const auto push = [&](std::optional<float> width) {
        DT_doors_struct door;
        door.type = static_cast<DT_CarBody_doors_type>(2);
        door.isDoorOpened = false;
        door.windowOpeningWidth = width;
        bus.field("CarBody", "doors").publish(std::vector<DT_doors_struct>{door, door});
        bus.pump();
    };
    push(GetParam().first);
    push(GetParam().second);

    EXPECT_EQ(GetParam().delivered ? 2 : 1, doors);
    EXPECT_EQ(0, hatches);
}

const float nan = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Widths, CarBodyDoors,
    ::testing::Values(WidthChange{"PlusZeroToMinusZero", 0.0f, -0.0f, false},
                      WidthChange{"MinusZeroToPlusZero", -0.0f, 0.0f, false},
                      WidthChange{"SameWidth", 12.5f, 12.5f, false},
                      WidthChange{"NextFloatUp", 12.5f, std::nextafter(12.5f, 13.0f), true},
                      WidthChange{"NaNRepeated", nan, nan, true},
                      WidthChange{"NaNToNumber", nan, 1.0f, true},
                      WidthChange{"AbsentToZero", std::nullopt, 0.0f, true},
                      WidthChange{"ZeroToAbsent", 0.0f, std::nullopt, true}),
    [](const auto& tested) { return tested.param.name; });

// ---------------------------------------------------------------------------------------------
// Immobilizer: the vehicle identification number compares as text, byte by byte.

struct VinChange {
    std::string name;
    std::optional<std::string> first;
    std::optional<std::string> second;
    bool delivered;
};

class ImmobilizerInfo : public ::testing::TestWithParam<VinChange>,
                        public clienttest::ClientTrace<qev::ServiceClientImmobilizerAraImpl> {};

TEST_P(ImmobilizerInfo, IsDeliveredWhenTheVinChangedByValue) {
    using kpx::services::immobilizer::datatypes::DT_info_struct;
    std::vector<std::optional<std::string>> vins;
    int notifications = 0;
    client.registerInfoCallback([&](std::shared_ptr<std::vector<qev::Immobilizer_Info>> records) {
        vins.push_back(records->at(0).vehicleIdentificationNumber);
    });
    client.registerNotificationsCallback([&](auto) { ++notifications; });
    client.start();
    bus.offer("Immobilizer");
    bus.pump();
    const auto push = [&](const std::optional<std::string>& vin) {
        DT_info_struct info;
        info.elementId = 1;
        info.isLocked = true;
        info.vehicleIdentificationNumber = vin;
        bus.field("Immobilizer", "info").publish(std::vector<DT_info_struct>{info});
        bus.pump();
    };
    push(GetParam().first);
    push(GetParam().second);

    auto expected = std::vector<std::optional<std::string>>{GetParam().first};
    if (GetParam().delivered) {
        expected.push_back(GetParam().second);
    }
    EXPECT_EQ(expected, vins) << "delivered whole, byte for byte";
    EXPECT_EQ(0, notifications);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ImmobilizerInfo,
    ::testing::Values(VinChange{"SameText", "WVWZZZ1JZXW000001", "WVWZZZ1JZXW000001", false},
                      VinChange{"OnlyLetterCase", "WVWZZZ1JZXW000001", "wvwZZZ1JZXW000001", true},
                      VinChange{"AbsentToEmpty", std::nullopt, "", true},
                      VinChange{"EmptyToAbsent", "", std::nullopt, true},
                      VinChange{"EmptyToEmpty", "", "", false},
                      VinChange{"TrailingBlank", "WVW", "WVW ", true},
                      VinChange{"AfterAZeroByte", std::string("WV\0A", 4), std::string("WV\0B", 4), true},
                      VinChange{"LongText", std::string(5000, 'x'), std::string(4999, 'x') + "y", true}),
    [](const auto& tested) { return tested.param.name; });

// ---------------------------------------------------------------------------------------------
// ExteriorLight: four fields side by side.

class ExteriorLightClient : public ::testing::Test,
                            public clienttest::ClientTrace<qev::ServiceClientExteriorLightAraImpl> {
protected:
    ExteriorLightClient() {
        client.registerLightFunctionsCallback([this](auto records) { delivered("lightFunctions", records); });
        client.registerLampsCallback([this](auto records) { delivered("lamps", records); });
        client.registerNotificationsCallback([this](auto records) { delivered("notifications", records); });
        client.registerLightButtonModulesCallback([this](auto records) { delivered("lightButtonModules", records); });
    }

    template <class Records>
    void delivered(const std::string& field, const Records& records) {
        note("data " + field + " " + std::to_string(records->size()));
    }

    template <class Element>
    void publish(const std::string& field, std::vector<Element> sample) {
        bus.field("ExteriorLight", field).publish(std::move(sample));
        bus.pump();
    }
};

TEST_F(ExteriorLightClient, DeliversEachFieldOnItsOwn) {
    namespace dt = kpx::services::exteriorlight::datatypes;
    client.start();
    bus.offer("ExteriorLight");
    bus.pump();
    capture.clear();

    dt::DT_lamps_struct brokenLamp;
    brokenLamp.lampIdentifier = static_cast<dt::DT_ExteriorLight_lamps_lampIdentifier>(0xFFFFFFFFu);
    brokenLamp.isBroken = true;
    dt::DT_lightFunctions_struct lowBeam;
    lowBeam.functionIdentifier = static_cast<dt::DT_ExteriorLight_lightFunctions_functionIdentifier>(3);
    lowBeam.isActivated = false;
    auto lowBeamUnknown = lowBeam;
    lowBeamUnknown.isActivated.reset();

    publish("lamps", std::vector<dt::DT_lamps_struct>{brokenLamp});
    publish("lightFunctions", std::vector<dt::DT_lightFunctions_struct>{lowBeam, lowBeamUnknown});
    publish("lamps", std::vector<dt::DT_lamps_struct>{brokenLamp});
    publish("lightFunctions", std::vector<dt::DT_lightFunctions_struct>{lowBeamUnknown, lowBeam});
    publish("lightButtonModules", std::vector<dt::DT_lightButtonModules_struct>{{}, {}});
    publish("notifications", std::vector<dt::DT_notifications_struct>{});
    publish("lightFunctions", std::vector<dt::DT_lightFunctions_struct>{lowBeam, lowBeam});

    EXPECT_EQ((std::vector<std::string>{
                  "data lamps 1",
                  "data lightFunctions 2",
                  "Update discarded: No modification of converted ExteriorLight/Lamps detected.",
                  "Update discarded: No modification of converted ExteriorLight/LightFunctions detected.",
                  "data lightButtonModules 2",
                  "data notifications 0",
                  "data lightFunctions 2",
              }),
              trace());
    EXPECT_EQ(4294967295u, client.getCurrentLamps()->at(0).lampIdentifier);
    EXPECT_EQ(1u, client.getCurrentLamps()->size()) << "the other fields left the lamps as they were";
}

TEST_F(ExteriorLightClient, TimeOutFilesTheFourErrorsThenTheFourImplausibleStatuses) {
    client.start();
    bus.pump();
    advance(5000);
    bus.offer("ExteriorLight");
    bus.pump();
    publish("lamps", std::vector<kpx::services::exteriorlight::datatypes::DT_lamps_struct>{{}});
    bus.withdraw("ExteriorLight");
    bus.pump();
    advance(2000);

    EXPECT_EQ((std::vector<std::string>{
                  "Service handles changed, ExteriorLight available handles: 0",
                  "error 1 method=1 tid=INVALID_ID",
                  "error 1 method=2 tid=INVALID_ID",
                  "error 1 method=3 tid=INVALID_ID",
                  "error 1 method=4 tid=INVALID_ID",
                  "implausible 1 method=1 tid=INVALID_ID",
                  "implausible 1 method=2 tid=INVALID_ID",
                  "implausible 1 method=3 tid=INVALID_ID",
                  "implausible 1 method=4 tid=INVALID_ID",
                  "timeout INITIAL_SERVICE_TIMEOUT service=6001",
                  "Service handles changed, ExteriorLight available handles: 1",
                  "timeout SERVICE_AVAILABLE service=6001",
                  "data lamps 1",
                  "Service handles changed, ExteriorLight available handles: 0",
                  "Service handles gone: ExteriorLight",
                  "timeout GENERAL_SERVICE_TIMEOUT service=6001",
              }),
              trace())
        << "the second time-out finds every status at no information already";
    EXPECT_EQ(nullptr, client.getCurrentLamps()) << "the time-out dropped what was stored";
}

}  // namespace
