/*
 * Defines printRecord for each record type of the vehicle service table by expanding the field and
 * member rows. Each generated function writes its members in row order through printMember.
 * printMember writes the member's name, then "?" when the optional is empty, "***" for a secret
 * member, or the value through the printValue overloads. Secrecy is settled at compile time from
 * the record and member names, so non-secret members never compile the masking branch.
 */
#include "ConditionCheckerModule/RecordPrint.h"

#include <ConditionCheckerModule/records/VehicleRecords.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qev {
namespace {

// The immobilizer's key values are secrets: a log line tells only whether one is present.
constexpr bool isSecretMember(std::string_view record, std::string_view member) {
    return record == "Immobilizer_Info" && (member == "learningKeyValue" || member == "learnedKeyValue");
}

// The fallback for member types without their own overload; the non-template overloads below win
// for exact matches.
template <typename V>
void printValue(tq::log::LogStream& stream, const V& value) {
    stream << value;
}
// An 8-bit member is a number, never a character.
void printValue(tq::log::LogStream& stream, std::uint8_t value) { stream << static_cast<unsigned>(value); }
// Widened so a float member goes through the stream's double output.
void printValue(tq::log::LogStream& stream, float value) { stream << static_cast<double>(value); }
// A text ends at its first NUL character.
void printValue(tq::log::LogStream& stream, const std::string& value) { stream << value.c_str(); }

// Secret is a template argument, so isSecretMember must be constexpr-evaluable from string
// literals.
template <bool Secret, typename V>
void printMember(tq::log::LogStream& stream, const char* separator, const char* name, const std::optional<V>& value) {
    stream << separator << name << "=";
    // Absence is tested first, so a secret member that is missing still prints "?", not "***".
    if (!value) {
        stream << "?";
    } else if constexpr (Secret) {
        stream << "***";
    } else {
        printValue(stream, *value);
    }
}

}  // namespace

// The three macros split one function across rows: VEHICLE_FIELD opens the body, each
// VEHICLE_MEMBER row adds a member, VEHICLE_FIELD_END closes it. The braces balance only if the
// .def emits them in that order. Example: the first member prints " (type=1", the next "
// isSwitchedOn=?", and the end ")".
#define VEHICLE_FIELD(Svc, svc, SVC, field, Field, FIELD, METHOD, methodId, resource) \
    void printRecord(tq::log::LogStream& stream, const Svc##_##Field& record) {        \
        const char* separator = " (";
// After the first member the separator drops the opening parenthesis and becomes a single space.
#define VEHICLE_MEMBER(Svc, field, Field, member, type, source)                                                  \
    printMember<isSecretMember(#Svc "_" #Field, #member)>(stream, separator, #member, record.member); \
    separator = " ";
#define VEHICLE_FIELD_END(Svc, field, Field) \
    stream << ")";                           \
    }
#include <kpx/services/VehicleServices.def>

}  // namespace qev
