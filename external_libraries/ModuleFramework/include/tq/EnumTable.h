#pragma once

// An enumeration whose members have names or texts is written once, as a table macro with one
// row per member, and everything else is expanded from it: the enumerators, the rows that name
// them, the text constants. Adding a member is one row, and no place can miss it.
//
// Two row forms exist:
//   X(ENUMERATOR, value)                      the name is the enumerator's own spelling
//   X(ENUMERATOR, value, TEXT_CONSTANT, text) the member has a text of its own
//
//   #define DEMO_COLOURS(X) X(RED, 0) X(GREEN, 2)
//   enum class Colour : std::uint8_t { DEMO_COLOURS(TQ_ENUMERATOR) };
//   const char* colourName(Colour colour) {
//       static constexpr tq::EnumRow rows[] = {DEMO_COLOURS(TQ_ENUM_NAME_ROW)};
//       return tq::nameFromTable(rows, colour);
//   }

#include <cstddef>
#include <cstdint>
#include <type_traits>

/// Expands a row X(ENUMERATOR, value) into its enumerator.
#define TQ_ENUMERATOR(enumerator, value) enumerator = value,
/// Expands a row X(ENUMERATOR, value) into a name row holding the enumerator's spelling.
#define TQ_ENUM_NAME_ROW(enumerator, value) {value, #enumerator},
/// Expands a row X(ENUMERATOR, value, TEXT_CONSTANT, text) into its enumerator.
#define TQ_TEXT_ENUMERATOR(enumerator, value, constant, text) enumerator = value,
/// Expands a row X(ENUMERATOR, value, TEXT_CONSTANT, text) into a name row holding its text.
#define TQ_TEXT_ROW(enumerator, value, constant, text) {value, text},
/// Expands a row X(ENUMERATOR, value, TEXT_CONSTANT, text) into a static class constant.
#define TQ_TEXT_CONSTANT(enumerator, value, constant, text) static constexpr const char* constant = text;

namespace tq {

/// One member of an enumeration's name table: its value and its name or text.
struct EnumRow {
    std::uint32_t value;
    const char* name;
};

/// The name of `value` in `rows`, or `otherwise` for a value that has no row.
template <typename E, std::size_t N>
constexpr const char* nameFromTable(const EnumRow (&rows)[N], E value, const char* otherwise = nullptr) noexcept {
    static_assert(std::is_enum_v<E> && sizeof(E) <= sizeof(std::uint32_t), "enumerations of up to 32 bits");
    for (const EnumRow& row : rows) {
        if (row.value == static_cast<std::uint32_t>(value)) {
            return row.name;
        }
    }
    return otherwise;
}

/// Writes `name`, or for a value without a name (nullptr) its decimal number, so that a value
/// that came from outside the enumeration still shows in a log line.
template <typename Stream, typename E>
Stream& printName(Stream& stream, const char* name, E value) {
    if (name) {
        return stream << name;
    }
    return stream << static_cast<std::uint32_t>(value);
}

}  // namespace tq
