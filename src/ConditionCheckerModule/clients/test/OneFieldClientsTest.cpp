// Every one-field notification client, driven as the condition checker drives it: taken from the
// service factory, configured, started; its service offered and one sample pushed whose members
// all carry extreme values; the consumer registered for the field's resource must receive them
// unchanged (an unsigned 32-bit value as 4294967295, a signed one as -1).

#include "RecordProbe.h"

#include <ConditionCheckerModule/ConditionCheckerServiceFactoryAraImpl.h>
#include <ConditionCheckerModule/clients/VehicleServiceClientBases.h>
#include <kpx/services/VehicleServiceProxies.h>

#include <ara/com/testing/FakeVehicleBus.h>
#include <ara/log/LogCapture.h>
#include <tq/testing/ManualTimerManager.h>
#include <tq/testing/TestLogging.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <type_traits>
#include <vector>

namespace {

using clienttest::fillProbe;

// Yields false unless the record type has a member named value; the partial specialisation on 37
// is chosen only when `declval<R>().value` is well-formed, so records without such a member take
// this primary template.
template <class, class = void>
struct HasValue : std::false_type {};
template <class R>
struct HasValue<R, std::void_t<decltype(std::declval<R>().value)>> : std::true_type {};

// What the consumer of a case received, with the record compared to the one expected.
struct Delivery {
    // Starts true and is set false only when describe sees a non-null vector.
    bool null = true;
    std::size_t records = 0;
    // Left false unless exactly one record arrived and it compared equal to the expected one, so
    // an empty or longer list fails the test too.
    bool asExpected = false;
    bool hasValue = false;
    bool signedValue = false;
    // Widened to 64 bits so that both probes fit unchanged: an unsigned 32-bit probe stays
    // 4294967295 and a signed one stays -1.
    std::int64_t value = 0;
};

// One client, its field and resource; the typed steps behind functions, so that the run is
// written once.
struct OneFieldCase {
    std::string service;
    std::string field;
    int resource;
    // Takes the client from the factory; registerConsumer and publish hide the Client, Record and
    // Element types so that one parameterised test runs every case.
    std::function<std::shared_ptr<tq::ServiceClient>()> create;
    std::function<void(tq::ServiceClient&, std::function<void(const Delivery&)>)> registerConsumer;
    std::function<void(ara::com::internal::FieldChannel&)> publish;
};

// Matches by suffix, so "notifications" and any name ending in "Notifications" both qualify; the
// size check keeps substr in range for names shorter than the 12-character suffix.
constexpr bool isNotificationList(std::string_view field) {
    constexpr std::string_view suffix = "otifications";
    return field.size() >= suffix.size() && field.substr(field.size() - suffix.size()) == suffix;
}

// Fills the comparison fields only for a single record; a null pointer gives records 0 and keeps
// null true.
template <class Record>
Delivery describe(const std::shared_ptr<std::vector<Record>>& records, const Record& expected) {
    Delivery delivery;
    delivery.null = !records;
    delivery.records = records ? records->size() : 0;
    if (delivery.records == 1) {
        delivery.asExpected = records->front() == expected;
        if constexpr (HasValue<Record>::value) {
            delivery.hasValue = true;
            // Signedness is read from the optional's value_type, and value_or(0) turns an empty
            // value into 0, which then fails both expected numbers.
            delivery.signedValue = std::is_signed_v<typename decltype(expected.value)::value_type>;
            delivery.value = records->front().value.value_or(0);
        }
    }
    return delivery;
}

// Called once per field of the service table: fields of clients with more than one field are
// dropped at compile time, and fields whose name is not a notification list are dropped at run
// time.
template <class Client, class Record, class Element>
void addCase(std::vector<OneFieldCase>& cases, const char* service, const char* field, int resource,
             std::shared_ptr<Client> (qev::ConditionCheckerServiceFactoryAraImpl::*create)() const,
             void (Client::*registerCallback)(qev::ServiceFieldCallback<Record>), void (*fill)(Element&, Record&)) {
    if constexpr (Client::FIELD_COUNT == 1) {
        if (!isNotificationList(field)) {
            return;
        }
        cases.push_back(
            {service, field, resource, [create] { return (qev::ConditionCheckerServiceFactoryAraImpl().*create)(); },
             [registerCallback, fill](tq::ServiceClient& client, std::function<void(const Delivery&)> deliver) {
                 // The expected record gets the probes from the same fill that publish uses, so
                 // the two sides cannot drift apart.
                 Element element;
                 Record expected;
                 fill(element, expected);
                 (static_cast<Client&>(client).*registerCallback)(
                     [deliver, expected](std::shared_ptr<std::vector<Record>> records) {
                         deliver(describe(records, expected));
                     });
             },
             [fill](ara::com::internal::FieldChannel& channel) {
                 Element element;
                 Record record;
                 fill(element, record);
                 // One element in a list, so a correct client hands the consumer exactly one
                 // converted record.
                 channel.publish(std::vector<Element>{element});
             }});
    }
}

std::vector<OneFieldCase> oneFieldClients() {
    std::vector<OneFieldCase> cases;
// The three macros expand the table into addCase calls: VEHICLE_FIELD opens a call whose last
// argument is a fill lambda, each VEHICLE_MEMBER adds a fillProbe on the element and on the record
// for one member, and VEHICLE_FIELD_END closes the lambda and the call.
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource)                          \
    addCase<qev::ServiceClient##Svc, qev::Svc##_##Field, kpx::services::svc::datatypes::DT_##field##_struct>( \
        cases, #Svc, #field, resource, &qev::ConditionCheckerServiceFactoryAraImpl::create##Svc##Service,       \
        &qev::ServiceClient##Svc::register##Field##Callback,                                                    \
        [](kpx::services::svc::datatypes::DT_##field##_struct& element, qev::Svc##_##Field& record) {
#define VEHICLE_MEMBER(Svc, field, Field, member, type, source) \
    fillProbe(element.member);                                  \
    fillProbe(record.member);
#define VEHICLE_FIELD_END(Svc, field, Field) \
    });
#include <kpx/services/VehicleServices.def>
    return cases;
}

class OneFieldClient : public ::testing::TestWithParam<OneFieldCase> {};

TEST_P(OneFieldClient, DeliversThePushedSampleUnderItsResource) {
    const auto& c = GetParam();
    ara::log::LogCapture capture;
    ara::com::testing::FakeVehicleBus bus;
    // Manual timers never fire on their own, and this test never advances them, so no time-out can
    // add a delivery.
    auto timers = std::make_shared<tq::testing::ManualTimerManager>();
    std::vector<std::pair<int, Delivery>> deliveries;

    auto client = c.create();
    client->setLogger(tq::testing::makeLogger("CHEC"));
    ASSERT_TRUE(client->initialize());
    client->setTimerManager(timers);
    client->setInitialServiceTimeout(5000);
    client->setGeneralServiceTimeout(2000);
    // The resource is captured with each delivery, so a delivery reported under another case's
    // resource shows up in the check on 154.
    c.registerConsumer(*client, [&, resource = c.resource](const Delivery& d) { deliveries.emplace_back(resource, d); });
    ASSERT_TRUE(client->start());
    bus.offer(c.service);
    // The pump after the offer lets availability and subscription finish before the sample goes
    // out; the pump on 146 then delivers that sample.
    bus.pump();
    c.publish(bus.field(c.service, c.field));
    bus.pump();
    // The client is the process-wide one of the factory: reinitialize leaves it as it was found.
    ASSERT_TRUE(client->stop());
    ASSERT_TRUE(client->reinitialize());
    ASSERT_TRUE(client->shutdown());

    ASSERT_EQ(1u, deliveries.size());
    const auto& [resource, delivery] = deliveries[0];
    EXPECT_EQ(c.resource, resource);
    EXPECT_FALSE(delivery.null);
    EXPECT_EQ(1u, delivery.records);
    EXPECT_TRUE(delivery.asExpected) << "every member carried unchanged";
    if (delivery.hasValue) {
        // For example, a signed probe of -1 is compared as -1, and an unsigned 32-bit maximum as
        // 4294967295, both in 64 bits.
        EXPECT_EQ(delivery.signedValue ? -1 : 4294967295, delivery.value);
    }
    // A consumer or client exception that reached the bus's handler would count here.
    EXPECT_EQ(0u, bus.escapedExceptions());
}

INSTANTIATE_TEST_SUITE_P(Clients, OneFieldClient, ::testing::ValuesIn(oneFieldClients()),
                         [](const auto& tested) { return tested.param.service; });

// Guards the filtering in addCase: a table change that adds or drops a one-field notification
// client changes this count.
TEST(OneFieldClients, AreTheThirtyFourNotificationListServices) {
    EXPECT_EQ(34u, oneFieldClients().size());
}

}  // namespace
