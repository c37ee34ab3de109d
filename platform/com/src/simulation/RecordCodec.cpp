/*
 * Converts JSON record arrays into typed samples of vehicle-service fields. VehicleServices.def is
 * included twice. The first pass builds, per field, an array of MemberRow entries holding the
 * member's name, the offset of its std::optional in the element struct and an assign instantiated
 * for its value type. The second pass builds FIELDS, one row per field with those members and a
 * sample instantiated for the element type. toSample finds the row by service and field; sample
 * makes default elements, and fill sets each record's members by key through the rows, prefixing
 * errors with the record's place.
 */
#include <ara/com/simulation/RecordCodec.h>

#include <ara/com/simulation/CommandError.h>
#include <ara/com/simulation/SimulationCommands.h>

#include <kpx/services/VehicleServiceDataTypes.h>

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ara::com::simulation {
namespace {

using Poco::Dynamic::Var;

[[noreturn]] void mismatch(const char* expected, const Var& value) {
    throw CommandError(std::string("expected ") + expected + ", got " + describeValue(value));
}

// What crosses the socket reaches logs: no line breaks or other control characters.
std::string stringValue(const Var& value) {
    if (!value.isString()) {
        mismatch("a string", value);
    }
    auto text = value.extract<std::string>();
    for (const unsigned char c : text) {
        // C0 controls and DEL are refused, while bytes from 0x80 up are accepted, so UTF-8 text
        // passes.
        if (c < 0x20 || c == 0x7F) {
            throw CommandError("a string with a control character");
        }
    }
    return text;
}

template <class T>
T memberValue(const Var& value) {
    // A JSON null arrives as an empty Var. Refusing it keeps absence expressed only by leaving the
    // key out.
    if (value.isEmpty()) {
        throw CommandError("null is no value; leave the member out to make it absent");
    }
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.isBoolean()) {
            mismatch("true or false", value);
        }
        return value.extract<bool>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        return stringValue(value);
    } else if constexpr (std::is_same_v<T, float>) {
        if (value.isBoolean() || !value.isNumeric()) {
            mismatch("a number", value);
        }
        const auto number = value.convert<double>();
        // A number such as 1e39 is finite as a double but above the float maximum, so it is
        // refused rather than cast; values in range are rounded by the cast.
        if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) {
            mismatch("a number in the range of a 32-bit float", value);
        }
        return static_cast<float>(number);
    } else if constexpr (std::is_enum_v<T>) {
        // The interfaces' enumerations travel as their numbers.
        return static_cast<T>(integerValue<std::underlying_type_t<T>>(value));
    } else {
        return integerValue<T>(value);
    }
}

// The conversions are driven by one table of the table's member rows: each member's name, the
// offset of its std::optional in the element and the assignment of its value type. Only the
// assignment (one per value type) and the sample (one per field) are templates.

/// Stores the converted JSON value into the std::optional<T> at `member`.
template <class T>
void assign(const Var& value, void* member) {
    // member is the element address plus the row's offset, and the row's assign is instantiated
    // for that member's value_type, so the cast matches the real std::optional type.
    static_cast<std::optional<T>*>(member)->emplace(memberValue<T>(value));
}

struct MemberRow {
    std::string_view name;
    std::size_t offset;
    void (*assign)(const Var& value, void* member);
};

struct FieldRow;
using SampleFunction = FieldSample (*)(const FieldRow& row, const Poco::JSON::Array& records);

struct FieldRow {
    std::string_view service;
    std::string_view field;
    const MemberRow* members;
    std::size_t memberCount;
    SampleFunction sample;
};

template <class Element>
constexpr std::size_t memberOffset(std::size_t offset) {
    // offsetof is guaranteed only for standard-layout types, so a different element type is
    // stopped at compile time instead of yielding a wrong offset.
    static_assert(std::is_standard_layout_v<Element>, "a member offset needs a standard-layout data type");
    return offset;
}

// The member rows, field after field in table order.
#define VEHICLE_SERVICE(Svc, svc, SVC, index, serviceId, access) namespace svc##_members {
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) \
    using field##_element = kpx::services::svc::datatypes::DT_##field##_struct;       \
    const MemberRow field[] = {
#define VEHICLE_MEMBER(Svc, field, Field, member, type, source)                                    \
    {#member, memberOffset<field##_element>(offsetof(field##_element, member)),                    \
     &assign<decltype(field##_element::member)::value_type>},
#define VEHICLE_FIELD_END(Svc, field, Field) };
#define VEHICLE_SERVICE_END(Svc, svc) }
#include <kpx/services/VehicleServices.def>

std::string where(const FieldRow& row) { return std::string(row.service) + "/" + std::string(row.field); }

/// Converts record `index` into the element at `element`, member by member.
void fill(const FieldRow& row, const Poco::JSON::Array& records, std::size_t index, void* element) {
    const std::string record = where(row) + " record " + std::to_string(index);
    // A record that is not a JSON object gives a null pointer here.
    const auto object = records.getObject(static_cast<unsigned int>(index));
    if (!object) {
        throw CommandError(record + ": not an object");
    }
    const MemberRow* const end = row.members + row.memberCount;
    // Members the record leaves out keep what the element's default construction gave them, and
    // one unknown key fails the whole conversion.
    for (const auto& [key, value] : *object) {
        const MemberRow* member =
            std::find_if(row.members, end, [&key = key](const MemberRow& candidate) { return key == candidate.name; });
        if (member == end) {
            throw CommandError(record + ": unknown member \"" + key + "\"");
        }
        try {
            member->assign(value, static_cast<char*>(element) + member->offset);
        } catch (const CommandError& error) {
            // Errors nest outward, for example "Svc/field record 2 member \"x\": expected a
            // number, got ...", so the peer sees which record and member failed.
            throw CommandError(record + " member \"" + key + "\": " + error.what());
        }
    }
}

template <class Element>
FieldSample sample(const FieldRow& row, const Poco::JSON::Array& records) {
    // All records.size() elements are made up front, so fill writes in place by index. The vector
    // is returned as const, paired with typeid(std::vector<Element>).
    auto elements = std::make_shared<std::vector<Element>>(records.size());
    for (std::size_t index = 0; index < records.size(); ++index) {
        fill(row, records, index, &(*elements)[index]);
    }
    return FieldSample{std::shared_ptr<const std::vector<Element>>(std::move(elements)), typeid(std::vector<Element>)};
}

// Second pass: VEHICLE_FIELD now yields one FieldRow per field, pointing at that field's member
// array from the first pass.
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) \
    {#Svc, #field, svc##_members::field, std::size(svc##_members::field),              \
     &sample<kpx::services::svc::datatypes::DT_##field##_struct>},
const FieldRow FIELDS[] = {
#include <kpx/services/VehicleServices.def>
};

}  // namespace

FieldSample RecordCodec::toSample(std::string_view service, std::string_view field, const Poco::JSON::Array& records) {
    bool serviceKnown = false;
    // A linear scan. serviceKnown separates an unknown service from an unknown field of a known
    // one in the error.
    for (const FieldRow& row : FIELDS) {
        if (row.service != service) {
            continue;
        }
        serviceKnown = true;
        if (row.field == field) {
            return row.sample(row, records);
        }
    }
    if (!serviceKnown) {
        throw CommandError("unknown service \"" + std::string(service) + "\"");
    }
    throw CommandError("unknown field \"" + std::string(field) + "\" of " + std::string(service));
}

}  // namespace ara::com::simulation
