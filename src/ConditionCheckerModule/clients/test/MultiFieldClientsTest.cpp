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
#include <cstddef>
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
// Every member of every subscribed field, from the table. The run is written once; what depends
// on the field's types sits behind FieldProbe, and a member is reached by its offsets, so that
// the 66 fields and 179 members cost little to compile.

enum class Step { Probe, Other, Clear };

// One member of a field's element and of its record.
struct MemberSteps {
    // The member's name, which labels each step in failure messages.
    const char* member;
    // Byte offset of the member within the bus element; the converted record needs its own offset
    // in the next field because the two structs are different types.
    std::size_t elementOffset;
    std::size_t recordOffset;
    // Takes the member of both to the step's value: the probe, another value, or absent.
    void (*apply)(void* elementMember, void* recordMember, Step step);
};

// Casts both addresses back to the member's optional types, which the table macro picks for each
// member. Both sides always get the same step, so the element published and the record expected
// back stay in step.
template <class ElementValue, class RecordValue>
void applyStep(void* elementMember, void* recordMember, Step step) {
    auto& element = *static_cast<std::optional<ElementValue>*>(elementMember);
    auto& record = *static_cast<std::optional<RecordValue>*>(recordMember);
    switch (step) {
        case Step::Probe:
            clienttest::fillProbe(element);
            clienttest::fillProbe(record);
            break;
        case Step::Other:
            clienttest::fillOther(element);
            clienttest::fillOther(record);
            break;
        case Step::Clear:
            // Clear makes the member absent on both sides, which must count as a change of its
            // own.
            element.reset();
            record.reset();
            break;
    }
}

// Returns the offset unchanged; its work is the static_assert, which refuses at compile time any
// struct that is not standard-layout.
template <class Struct>
constexpr std::size_t memberOffset(std::size_t offset) {
    static_assert(std::is_standard_layout_v<Struct>, "a member offset needs a standard-layout type");
    return offset;
}

// The typed half of a field: its client, an element with every member at its probe value and
// its conversion ("all"), one element and record to vary ("current"), and what the consumer
// received.
class FieldProbe {
public:
    virtual ~FieldProbe() = default;
    /// The process-wide client of the factory; its consumer records every delivery.
    virtual std::shared_ptr<tq::ServiceClient> client() = 0;
    // Changes the reference pair, which holds the full element and its converted record.
    virtual void applyToAll(const MemberSteps& member, Step step) = 0;
    // Changes only the working pair, which holds the element that is varied and its expected
    // record.
    virtual void applyToCurrent(const MemberSteps& member, Step step) = 0;
    /// Current becomes all again.
    virtual void resetCurrent() = 0;
    /// Publishes one element, all or current, and pumps the bus.
    virtual void push(FakeVehicleBus& bus, const std::string& service, const std::string& field, bool all) = 0;
    virtual std::size_t deliveries() const = 0;
    // back() needs at least one delivery, so callers check deliveries() first.
    virtual bool lastDeliveryIsNull() const = 0;
    /// The last delivery is the one record converted from all or from current.
    virtual bool lastDeliveryIs(bool all) const = 0;
};

// One probe type for each field, made from its client, record and element types. The member
// pointers let this one class create any client and register any field's callback.
template <class Client, class Record, class Element>
class TypedFieldProbe final : public FieldProbe {
public:
    using Create = std::shared_ptr<Client> (qev::ConditionCheckerServiceFactoryAraImpl::*)() const;
    using Register = void (Client::*)(qev::ServiceFieldCallback<Record>);

    TypedFieldProbe(Create create, Register registerCallback) : create_(create), register_(registerCallback) {}

    // Takes the client from a temporary factory and registers a consumer that keeps every
    // delivered pointer, null ones included, in delivered_.
    std::shared_ptr<tq::ServiceClient> client() override {
        client_ = (qev::ConditionCheckerServiceFactoryAraImpl().*create_)();
        ((*client_).*register_)([this](std::shared_ptr<std::vector<Record>> records) { delivered_.push_back(records); });
        return client_;
    }
    void applyToAll(const MemberSteps& member, Step step) override { apply(all_, converted_, member, step); }
    void applyToCurrent(const MemberSteps& member, Step step) override { apply(element_, record_, member, step); }
    // Copies the reference pair, so each member's variation starts from the full element and no
    // earlier member stays changed.
    void resetCurrent() override {
        element_ = all_;
        record_ = converted_;
    }
    // Publishes a one-element vector and then pumps the bus, so the client has handled it before
    // the next check.
    void push(FakeVehicleBus& bus, const std::string& service, const std::string& field, bool all) override {
        bus.field(service, field).publish(std::vector<Element>{all ? all_ : element_});
        bus.pump();
    }
    std::size_t deliveries() const override { return delivered_.size(); }
    bool lastDeliveryIsNull() const override { return delivered_.back() == nullptr; }
    bool lastDeliveryIs(bool all) const override {
        // The expected value is a one-record vector, matching the single element that push
        // publishes.
        return *delivered_.back() == std::vector<Record>{all ? converted_ : record_};
    }

private:
    // Adds the byte offsets to the object addresses through char pointers to reach the member in
    // each struct.
    static void apply(Element& element, Record& record, const MemberSteps& member, Step step) {
        member.apply(reinterpret_cast<char*>(&element) + member.elementOffset,
                     reinterpret_cast<char*>(&record) + member.recordOffset, step);
    }

    Create create_;
    Register register_;
    std::shared_ptr<Client> client_;
    // all_ and converted_ are the reference pair; element_ and record_ are the working pair that
    // resetCurrent restores from them.
    Element all_{};
    Record converted_{};
    Element element_{};
    Record record_{};
    // Every delivery in order, so the count and the last one can both be checked.
    std::vector<std::shared_ptr<std::vector<Record>>> delivered_;
};

// One subscribed field. words is "Svc/Field", which appears in the discard log line; name is the
// same text with an underscore, and probe builds a fresh probe for each test.
struct FieldCase {
    std::string name;
    std::string service;
    std::string field;
    std::string words;
    std::vector<MemberSteps> members;
    std::function<std::unique_ptr<FieldProbe>()> probe;
};

// True when the client type has a member named subscribeToFields; addFieldCase adds cases only for
// such clients.
template <class, class = void>
struct Subscribes : std::false_type {};
template <class Client>
struct Subscribes<Client, std::void_t<decltype(&Client::subscribeToFields)>> : std::true_type {};

// Started with its service found; one element with every member at its probe value is pushed.
// Then, member by member, the same element with only that member at another value, with only
// that member absent, and back: each is a change and delivered as converted. The same element
// once more is none. The client is the process-wide one of the factory; reinitialize leaves it
// as it was found.
void runMembers(const FieldCase& field) {
    // Captures the log so that the discard line can be checked at the end.
    ara::log::LogCapture capture;
    FakeVehicleBus bus;
    // A manual clock, so no time-out fires during the run.
    auto timers = std::make_shared<tq::testing::ManualTimerManager>();
    const std::unique_ptr<FieldProbe> probe = field.probe();

    // The consumer is registered inside client(), before initialize and start, so the first
    // delivery is not missed.
    auto client = probe->client();
    client->setLogger(tq::testing::makeLogger("CHEC"));
    ASSERT_TRUE(client->initialize());
    client->setTimerManager(timers);
    ASSERT_TRUE(client->start());
    // The service is offered only after start and then pumped, so the client has found it before
    // the first push.
    bus.offer(field.service);
    bus.pump();

    const auto push = [&](bool all) { probe->push(bus, field.service, field.field, all); };
    const auto expectDelivered = [&](bool all, const std::string& step) {
        ASSERT_NE(0u, probe->deliveries()) << step;
        ASSERT_FALSE(probe->lastDeliveryIsNull()) << step;
        EXPECT_TRUE(probe->lastDeliveryIs(all)) << step;
    };

    // Every member is set to its probe value before the first push.
    for (const auto& m : field.members) {
        probe->applyToAll(m, Step::Probe);
    }
    push(true);
    expectDelivered(true, "every member present");
    // Each member costs three pushes, and each must be a change: another value, then absent, then
    // back to the full element.
    for (const auto& m : field.members) {
        probe->resetCurrent();
        probe->applyToCurrent(m, Step::Other);
        push(false);
        expectDelivered(false, std::string(m.member) + " at another value");
        probe->applyToCurrent(m, Step::Clear);
        push(false);
        expectDelivered(false, std::string(m.member) + " absent");
        // Pushing the full element again is a change, because the last delivery had the member
        // absent.
        push(true);
        expectDelivered(true, std::string(m.member) + " back");
    }
    const auto changes = probe->deliveries();
    push(true);

    // One delivery for the full element plus three for each member; a field with 4 members
    // therefore expects 13.
    EXPECT_EQ(1 + 3 * field.members.size(), changes);
    EXPECT_EQ(changes, probe->deliveries()) << "the same content again is no change";
    // The repeated push must have been discarded and logged under the field's Svc/Field words.
    EXPECT_TRUE(capture.contains("Update discarded: No modification of converted " + field.words + " detected."));
    ASSERT_TRUE(client->stop());
    ASSERT_TRUE(client->reinitialize());
    ASSERT_TRUE(client->shutdown());
    // The fake bus counts exceptions thrown out of the client's handlers; none may have escaped.
    EXPECT_EQ(0u, bus.escapedExceptions());
}

// if constexpr keeps non-subscribing clients out of the list, and their probe type is never
// instantiated.
template <class Client, class Record, class Element>
void addFieldCase(std::vector<FieldCase>& cases, typename TypedFieldProbe<Client, Record, Element>::Create create,
                  typename TypedFieldProbe<Client, Record, Element>::Register registerCallback, const char* service,
                  const char* field, const char* words, std::vector<MemberSteps> members) {
    if constexpr (Subscribes<Client>::value) {
        std::string name = words;
        // Test names take only letters, digits and underscores, so the slash in "Svc/Field"
        // becomes "_"; for example "CarBody/Doors" turns into "CarBody_Doors".
        name.replace(name.find('/'), 1, "_");
        cases.push_back({name, service, field, words, std::move(members), [create, registerCallback] {
                             return std::make_unique<TypedFieldProbe<Client, Record, Element>>(create, registerCallback);
                         }});
    }
}

// Each VEHICLE_FIELD opens a call to addFieldCase and its member list, each VEHICLE_MEMBER adds
// one MemberSteps, and VEHICLE_FIELD_END closes the list and the call.
std::vector<FieldCase> subscribedFields() {
    std::vector<FieldCase> cases;
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource)                 \
    {                                                                                                 \
        using Element = kpx::services::svc::datatypes::DT_##field##_struct;                           \
        using Record = qev::Svc##_##Field;                                                            \
        addFieldCase<qev::ServiceClient##Svc, Record, Element>(                                       \
            cases, &qev::ConditionCheckerServiceFactoryAraImpl::create##Svc##Service,                 \
            &qev::ServiceClient##Svc::register##Field##Callback, #Svc, #field, #Svc "/" #Field, {
// value_type requires every table member to be a std::optional in both the element and the record.
#define VEHICLE_MEMBER(Svc, field, Field, member, type, source)                                       \
    {#member, memberOffset<Element>(offsetof(Element, member)), memberOffset<Record>(offsetof(Record, member)), \
     &applyStep<decltype(Element::member)::value_type, decltype(Record::member)::value_type>},
#define VEHICLE_FIELD_END(Svc, field, Field) \
    });                                      \
    }
#include <kpx/services/VehicleServices.def>
    return cases;
}

class SubscribedField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(SubscribedField, DeliversAChangeOfAnyOneMember) { runMembers(GetParam()); }

// One test per subscribed field, named from its case.
INSTANTIATE_TEST_SUITE_P(Fields, SubscribedField, ::testing::ValuesIn(subscribedFields()),
                         [](const auto& tested) { return tested.param.name; });

// ---------------------------------------------------------------------------------------------
// CarBody: the window's opening width compares as a floating-point number.

struct WidthChange {
    // Two opening widths published one after the other, and whether the second must be delivered.
    std::string name;
    std::optional<float> first;
    std::optional<float> second;
    bool delivered;
};

// The fixture mixes the parameter with ClientTrace, which supplies the client, bus, clock and log
// trace used below.
class CarBodyDoors : public ::testing::TestWithParam<WidthChange>,
                     public clienttest::ClientTrace<qev::ServiceClientCarBodyAraImpl> {};

TEST_P(CarBodyDoors, AreDeliveredWhenTheWindowWidthChangedAsANumber) {
    using kpx::services::carbody::datatypes::DT_CarBody_doors_type;
    using kpx::services::carbody::datatypes::DT_doors_struct;
    int doors = 0;
    int hatches = 0;
    // The hatches counter shows that a doors sample reaches only the doors callback.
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
        // Each sample holds two equal doors that differ from the earlier sample only in the width.
        bus.field("CarBody", "doors").publish(std::vector<DT_doors_struct>{door, door});
        bus.pump();
    };
    push(GetParam().first);
    push(GetParam().second);

    // The first push is always a change, so the count is 1, plus 1 when the second width differs.
    EXPECT_EQ(GetParam().delivered ? 2 : 1, doors);
    EXPECT_EQ(0, hatches);
}

const float nanWidth = std::numeric_limits<float>::quiet_NaN();

// The widths compare as numbers: 0.0f equals -0.0f, nextafter gives the smallest float above 12.5,
// and NaN never equals even itself.
INSTANTIATE_TEST_SUITE_P(
    Widths, CarBodyDoors,
    ::testing::Values(WidthChange{"PlusZeroToMinusZero", 0.0f, -0.0f, false},
                      WidthChange{"MinusZeroToPlusZero", -0.0f, 0.0f, false},
                      WidthChange{"SameWidth", 12.5f, 12.5f, false},
                      WidthChange{"NextFloatUp", 12.5f, std::nextafter(12.5f, 13.0f), true},
                      WidthChange{"NaNRepeated", nanWidth, nanWidth, true},
                      WidthChange{"NaNToNumber", nanWidth, 1.0f, true},
                      WidthChange{"AbsentToZero", std::nullopt, 0.0f, true},
                      WidthChange{"ZeroToAbsent", 0.0f, std::nullopt, true}),
    [](const auto& tested) { return tested.param.name; });

// ---------------------------------------------------------------------------------------------
// Immobilizer: the vehicle identification number compares as text, byte by byte.

struct VinChange {
    // Two texts published one after the other, and whether the second must be delivered.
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
    // Records the first record's text, so the expected list shows exactly what each delivery
    // carried.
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

    // The first push is always delivered; the second is delivered only when the case says so.
    auto expected = std::vector<std::optional<std::string>>{GetParam().first};
    if (GetParam().delivered) {
        expected.push_back(GetParam().second);
    }
    EXPECT_EQ(expected, vins) << "delivered whole, byte for byte";
    EXPECT_EQ(0, notifications);
}

// std::string with an explicit length keeps the bytes after the embedded '\0', so the two texts of
// that case differ only after the zero byte. The long case differs only in its last character.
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
    // Each callback notes its field's name and record count, so the trace shows which field
    // delivered and in what order.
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

    // Publishes one sample on the named field and pumps, so the trace is complete before the next
    // step.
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
    // Drops the lines logged by start and offer, so the trace begins with the first sample.
    capture.clear();

    dt::DT_lamps_struct brokenLamp;
    // 0xFFFFFFFFu is the largest 32-bit unsigned value; the check against 4294967295 at the end
    // shows that it is carried through unchanged.
    brokenLamp.lampIdentifier = static_cast<dt::DT_ExteriorLight_lamps_lampIdentifier>(0xFFFFFFFFu);
    brokenLamp.isBroken = true;
    dt::DT_lightFunctions_struct lowBeam;
    lowBeam.functionIdentifier = static_cast<dt::DT_ExteriorLight_lightFunctions_functionIdentifier>(3);
    lowBeam.isActivated = false;
    // The same light function with isActivated absent, which must differ from lowBeam.
    auto lowBeamUnknown = lowBeam;
    lowBeamUnknown.isActivated.reset();

    publish("lamps", std::vector<dt::DT_lamps_struct>{brokenLamp});
    publish("lightFunctions", std::vector<dt::DT_lightFunctions_struct>{lowBeam, lowBeamUnknown});
    // The same lamps again, which is discarded.
    publish("lamps", std::vector<dt::DT_lamps_struct>{brokenLamp});
    // The same two light functions in the other order, which is also discarded because order does
    // not count.
    publish("lightFunctions", std::vector<dt::DT_lightFunctions_struct>{lowBeamUnknown, lowBeam});
    publish("lightButtonModules", std::vector<dt::DT_lightButtonModules_struct>{{}, {}});
    // An empty vector is still this field's first content, and is delivered with 0 records.
    publish("notifications", std::vector<dt::DT_notifications_struct>{});
    // Two copies of lowBeam differ in multiplicity from the stored pair, so this is delivered.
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
    // Publishing on the other fields left the lamps' record count as it was.
    EXPECT_EQ(1u, client.getCurrentLamps()->size()) << "the other fields left the lamps as they were";
}

TEST_F(ExteriorLightClient, TimeOutFilesTheFourErrorsThenTheFourImplausibleStatuses) {
    client.start();
    // The client is started without the service, and the 5000 ms advance reaches the initial
    // time-out.
    bus.pump();
    advance(5000);
    bus.offer("ExteriorLight");
    bus.pump();
    // One default lamp is published, then the service is withdrawn, and 2000 more ms reach the
    // general time-out.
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
