/*
 * Tests the provider's datatypes without a skeleton. The tests cover UUID conversions between text
 * and key form, UUID ordering and equality, and the dropping of incomplete references. They also
 * check what a Parameter_t takes from a client element, how the record types move and move-assign,
 * and which optional members the intern-to-extern conversions fill.
 */
#include "TriggerNotificationModule/provider/ElementConversion.h"
#include "TriggerNotificationModule/provider/Notification.h"
#include "TriggerNotificationModule/provider/Notification_t.h"
#include "TriggerNotificationModule/provider/Parameter.h"
#include "TriggerNotificationModule/provider/Parameter_t.h"
#include "TriggerNotificationModule/provider/ReferenceConversion.h"
#include "TriggerNotificationModule/provider/UUID.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace tn = kpx::services::ovq::triggernotification;
namespace dt = kpx::services::triggernotification::datatypes;
using kpx::services::ovq::internal::datatypes::Reference;
using kpx::services::ovq::internal::datatypes::UUID;
using kpx::services::ovq::internal::datatypes::UUIDKey;
using kpx::services::ovq::internal::datatypes::fromKey;
using kpx::services::ovq::internal::datatypes::ToString;
using kpx::services::ovq::internal::datatypes::toKey;

// kText and kKey are the same UUID written in its two forms. The first test depends on them
// matching.
const std::string kText = "01234567-89ab-cdef-fedc-ba9876543210";
const UUIDKey kKey = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};

UUID uuidOf(std::uint8_t first, std::uint8_t last = 0) {
    UUIDKey key{};
    key[0] = first;
    key[15] = last;
    return fromKey(key);
}

TEST(OvqUuid, TextAndKeyFormsCarryTheSameBytesInOrder) {
    const UUID fromText(kText);
    // The test checks each direction separately and then a full round trip through key, UUID and
    // key again.
    EXPECT_EQ(kKey, toKey(fromText));
    EXPECT_EQ(kText, ToString(fromKey(kKey)));
    EXPECT_EQ(kKey, toKey(fromKey(kKey)));

    UUID assigned;
    assigned = kKey;
    EXPECT_EQ(fromText, assigned);

    EXPECT_EQ("00000000-0000-0000-0000-000000000000", ToString(UUID()));
    EXPECT_EQ(UUID(), UUID::nil());

    // The vector overloads keep the length, the order and any repeated keys.
    const std::vector<UUIDKey> keys = {kKey, UUIDKey{}, kKey};
    EXPECT_EQ(keys, toKey(fromKey(keys)));
}

TEST(OvqUuid, TextOfAnotherLengthIsRefused) {
    // Text of the wrong length throws std::runtime_error, whether shorter (4 characters) or longer
    // (37 characters, kText plus one).
    EXPECT_THROW(UUID("0123"), std::runtime_error);
    EXPECT_THROW(UUID(kText + "0"), std::runtime_error);
}

TEST(OvqUuid, OrderComparesBytesUnsignedFirstByteFirst) {
    // Byte 0 decides before byte 15: (1, 0xff) comes before (2, 0).
    EXPECT_LT(uuidOf(0x01, 0xff), uuidOf(0x02, 0x00));
    EXPECT_LT(uuidOf(0x7f), uuidOf(0x80));  // a signed comparison would turn this round
    EXPECT_LT(uuidOf(0x05, 0x01), uuidOf(0x05, 0x02));
    EXPECT_FALSE(uuidOf(0x05) < uuidOf(0x05));
    // The same first byte with a different last byte still makes the two UUIDs unequal.
    EXPECT_NE(uuidOf(0x05), uuidOf(0x05, 0x01));
}

TEST(ReferenceConversion, IncompleteReferencesAreLeftOut) {
    auto complete = [](std::uint8_t first) {
        dt::parametersReference r;
        r.serviceId = 0x6059;
        r.instanceId = 1;
        r.resourceId = 1;
        r.key = toKey(uuidOf(first));
        return r;
    };
    struct Case {
        const char* missing;
        void (*drop)(dt::parametersReference&);
    };
    const Case cases[] = {
        {"service id", [](dt::parametersReference& r) { r.serviceId.reset(); }},
        {"instance id", [](dt::parametersReference& r) { r.instanceId.reset(); }},
        {"resource id", [](dt::parametersReference& r) { r.resourceId.reset(); }},
        {"key", [](dt::parametersReference& r) { r.key.reset(); }},
    };
    // For each field left out, fromRef drops the middle reference and keeps the other two in their
    // original order rather than failing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        auto incomplete = complete(2);
        c.drop(incomplete);
        const auto converted = tn::fromRef({complete(1), incomplete, complete(3)});
        ASSERT_EQ(2u, converted.size());
        EXPECT_EQ((Reference<UUID>{0x6059, 1, 1, uuidOf(1)}), converted[0]);
        EXPECT_EQ((Reference<UUID>{0x6059, 1, 1, uuidOf(3)}), converted[1]);
    }

    // toRef fills every field of the external reference from the internal one.
    const auto external = tn::toRef(std::vector<Reference<UUID>>{{0x6059, 1, 1, uuidOf(7)}});
    ASSERT_EQ(1u, external.size());
    EXPECT_EQ(0x6059, external[0].serviceId);
    EXPECT_EQ(1, external[0].instanceId);
    EXPECT_EQ(1, external[0].resourceId);
    EXPECT_EQ(toKey(uuidOf(7)), external[0].key);
}

TEST(ParameterRecord, TakesOnlyWhatTheClientSent) {
    dt::ParametersElement element;
    element.name = "distance";
    element.textValue = "";
    // 0x104 does not fit in eight bits, so the record keeps 0x104 & 0xFF = 4.
    element.distanceUnit = static_cast<dt::DT_TriggerNotification_parameters_distanceUnit>(0x104);
    const tn::Parameter_t record(element);

    // The element carries no id, so the record's id stays nil.
    EXPECT_EQ(UUID::nil(), record.id);
    EXPECT_EQ("distance", record.name);
    // textValue, sent as an empty string, is expected to have state 0. position, numberValue and
    // timeValue were never sent and are expected to have state 4.
    EXPECT_EQ(0, record.textValue.state());
    EXPECT_EQ(std::optional<std::string>(""), record.textValue.value());
    // An unnamed unit passes unchecked; the record keeps its low eight bits.
    EXPECT_EQ(std::optional<tn::DistanceUnits_t>(static_cast<tn::DistanceUnits_t>(4)), record.distanceUnit.value());
    EXPECT_EQ(4, record.position.state());
    EXPECT_FALSE(record.position.has_value());
    EXPECT_EQ(4, record.numberValue.state());
    EXPECT_EQ(4, record.timeValue.state());
}

TEST(ElementRecords, MoveLeavesTheSourceDefaultAndMoveAssignmentExchanges) {
    tn::Notification_t source(uuidOf(1));
    source.internalNotificationId = 7;
    source.clientId = "client";
    source.parameter.push_back({0x6059, 1, 1, uuidOf(2)});

    const tn::Notification_t moved(std::move(source));
    EXPECT_EQ(7u, moved.internalNotificationId);
    // Move construction leaves the source at its defaults: an internal id of 0xFFFFFFFF and an
    // empty clientId and parameter list.
    EXPECT_EQ(0xFFFFFFFFu, source.internalNotificationId);
    EXPECT_TRUE(source.clientId.empty());
    EXPECT_TRUE(source.parameter.empty());

    tn::Parameter_t a(uuidOf(1));
    a.name = "a";
    a.position = std::optional<std::uint32_t>(3);
    tn::Parameter_t b(uuidOf(2));
    b.name = "b";
    // Move assignment swaps the two records. a takes b's name and id and b's never-set position,
    // which has state 4.
    b = std::move(a);
    EXPECT_EQ("a", b.name);
    EXPECT_EQ(std::optional<std::uint32_t>(3), b.position.value());
    EXPECT_EQ("b", a.name);
    EXPECT_EQ(uuidOf(2), a.id);
    EXPECT_EQ(4, a.position.state());
}

TEST(ElementConversion, OptionalMembersArePresentExactlyWhenTheElementHasThem) {
    tn::Notification_t bare(uuidOf(1));
    bare.clientId = "c";
    auto withoutReferences = notificationFromInternToExtern(std::make_shared<tn::provider::Notification>(bare, nullptr));
    EXPECT_EQ(toKey(uuidOf(1)), withoutReferences.id);
    // The unset internal id crosses unchanged as 0xFFFFFFFF. isConfirmed and presentationState are
    // present, while parameter is present only when the list is non-empty.
    EXPECT_EQ(0xFFFFFFFFu, withoutReferences.internalNotificationId);
    EXPECT_EQ(std::optional<bool>(false), withoutReferences.isConfirmed);
    EXPECT_TRUE(withoutReferences.presentationState.has_value());
    EXPECT_FALSE(withoutReferences.parameter.has_value());
    EXPECT_FALSE(withoutReferences.reservedValue.has_value());

    bare.parameter.push_back({0x6059, 1, 1, uuidOf(2)});
    auto withReferences = notificationFromInternToExtern(std::make_shared<tn::provider::Notification>(bare, nullptr));
    ASSERT_TRUE(withReferences.parameter.has_value());
    ASSERT_EQ(1u, withReferences.parameter->size());
    EXPECT_EQ(toKey(uuidOf(2)), withReferences.parameter->front().key);

    tn::Parameter_t parameter(uuidOf(3));
    parameter.timeValue = std::optional<std::string>("");
    // A defined but empty Property converts to no value, just like a field that was never set.
    parameter.speedValue = std::optional<float>();  // defined, but absent
    auto external = parameterFromInternToExtern(std::make_shared<tn::provider::Parameter>(parameter, nullptr));
    // The external name is present as an empty string even though the record's name was never set.
    EXPECT_EQ(std::optional<std::string>(""), external.name);
    EXPECT_EQ(std::optional<std::string>(""), external.timeValue);
    EXPECT_FALSE(external.speedValue.has_value());
    EXPECT_FALSE(external.textValue.has_value());
    EXPECT_FALSE(external.position.has_value());
}

}  // namespace
