/*
 * Prepares command lines for the JSON parser and texts for replies. normaliseNumbers copies
 * strings as they are and hands each run of number characters to rewrite. rewrite splits the run
 * with parse into sign, integer, fraction and exponent, then works out the exact decimal value to
 * choose between writing an integer, appending ".0" or keeping the token. isUtf8 steps through the
 * bytes by lead-byte length and has Poco check each sequence.
 */
#include "JsonText.h"

#include <Poco/UTF8Encoding.h>

#include <algorithm>
#include <cstdint>

namespace ara::com::simulation::json {
namespace {

constexpr std::string_view LARGEST_UNSIGNED = "18446744073709551615";  // 2^64 - 1
constexpr std::string_view LARGEST_NEGATED = "9223372036854775808";    // -(-2^63)

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// Whether the decimal digits (no leading zeros) stay at or below `limit`.
bool notAbove(std::string_view digits, std::string_view limit) {
    // For digit strings of equal length, string order is numeric order; a shorter string is
    // smaller, so "9" against "10" is settled by length.
    return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
}

bool inIntegerRange(bool negative, std::string_view digits) {
    // A negative value may reach 2^63 in magnitude, a non-negative one only 2^64 - 1.
    return notAbove(digits, negative ? LARGEST_NEGATED : LARGEST_UNSIGNED);
}

std::string_view withoutLeadingZeros(std::string_view digits) {
    const auto first = digits.find_first_not_of('0');
    // An all-zero run gives an empty view, which notAbove accepts because it is shorter than any
    // limit.
    return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
}

/// A number literal of JSON's grammar, taken apart; false when the token is none.
struct Literal {
    bool negative = false;
    std::string_view integer;
    std::string_view fraction;
    bool hasFraction = false;
    bool hasExponent = false;
    bool exponentNegative = false;
    std::string_view exponent;
};

bool parse(std::string_view token, Literal& literal) {
    std::size_t i = 0;
    const auto digitsFrom = [&](std::size_t from) {
        std::size_t end = from;
        while (end < token.size() && isDigit(token[end])) {
            ++end;
        }
        return end;
    };
    if (i < token.size() && token[i] == '-') {
        literal.negative = true;
        ++i;
    }
    std::size_t end = digitsFrom(i);
    // The end == i test runs first, so token[i] is read only when a digit is there. It rejects "-"
    // and ".5" (no integer digits) and "01" (leading zero).
    if (end == i || (token[i] == '0' && end - i > 1)) {
        return false;
    }
    literal.integer = token.substr(i, end - i);
    i = end;
    if (i < token.size() && token[i] == '.') {
        end = digitsFrom(++i);
        if (end == i) {
            return false;
        }
        literal.hasFraction = true;
        literal.fraction = token.substr(i, end - i);
        i = end;
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
            literal.exponentNegative = token[i] == '-';
            ++i;
        }
        end = digitsFrom(i);
        if (end == i) {
            return false;
        }
        literal.hasExponent = true;
        literal.exponent = token.substr(i, end - i);
        i = end;
    }
    // Leftover characters make the whole token no literal: "1-2" stops at '-' and returns false.
    return i == token.size();
}

/// The token as the parser should see it.
std::string rewrite(std::string_view token) {
    Literal literal;
    if (!parse(token, literal)) {
        return std::string(token);  // the parser refuses it
    }
    if (!literal.hasFraction && !literal.hasExponent) {
        if (inIntegerRange(literal.negative, withoutLeadingZeros(literal.integer))) {
            return std::string(token);
        }
        // An integer literal past the range, such as one above 2^64 - 1, gets ".0" so that it
        // parses as a floating-point number.
        return std::string(token) + ".0";
    }
    // value = digits * 10^shift, digits being the integer and fraction digits run together.
    const std::string all = std::string(literal.integer) + std::string(literal.fraction);
    const auto digits = withoutLeadingZeros(all);
    if (digits.empty()) {
        // Literals whose digits are all zero, such as "-0.0e5", become "0", and the sign is
        // dropped.
        return "0";
    }
    constexpr std::int64_t FAR = 1000000;  // beyond any 64-bit integer either way
    std::int64_t exponent = 0;
    for (const char c : withoutLeadingZeros(literal.exponent)) {
        // The clamp keeps exponent * 10 from overflowing on a very long exponent while still
        // failing the length test below.
        exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), FAR);
    }
    // Example "2.50e1": the digits are "250" and the shift is 1 - 2 = -1, so one trailing zero is
    // dropped and the result is "25".
    const std::int64_t shift =
        (literal.exponentNegative ? -exponent : exponent) - static_cast<std::int64_t>(literal.fraction.size());
    // digits.size() + shift is the number of integer digits, and more than LARGEST_UNSIGNED has
    // cannot be in range: "1e25" gives 26 and is kept.
    if (static_cast<std::int64_t>(digits.size()) + shift > static_cast<std::int64_t>(LARGEST_UNSIGNED.size())) {
        return std::string(token);  // beyond the 64-bit range
    }
    std::string integer;
    if (shift >= 0) {
        integer = std::string(digits) + std::string(static_cast<std::size_t>(shift), '0');
    } else {
        const auto dropped = static_cast<std::size_t>(-shift);
        // The dropped tail must be all zeros and leave a digit: "1.5" (digits "15", shift -1)
        // keeps its fraction, and "0.5" (digits "5", shift -1) drops everything, so it stays as it
        // is.
        if (dropped >= digits.size() || digits.substr(digits.size() - dropped).find_first_not_of('0') != std::string_view::npos) {
            return std::string(token);  // not an integer
        }
        integer = std::string(digits.substr(0, digits.size() - dropped));
    }
    // Passing the length test is not enough: a 20-digit integer can still exceed the limit.
    if (!inIntegerRange(literal.negative, integer)) {
        return std::string(token);
    }
    return (literal.negative ? "-" : "") + integer;
}

bool startsNumber(char c) { return c == '-' || isDigit(c); }
// Signs and letters are taken anywhere in a run, so a run such as "-e" reaches rewrite whole and
// comes back unchanged when parse rejects it.
bool inNumber(char c) { return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }

}  // namespace

bool isUtf8(std::string_view text) {
    Poco::UTF8Encoding utf8;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = bytes[i];
        // Lead bytes C0, C1 and F5 and above get length 0 and fail at once. The length test before
        // isLegal keeps a sequence cut off at the end from being read past the text.
        const std::size_t length = lead < 0x80                    ? 1
                                   : (lead >= 0xC2 && lead <= 0xDF) ? 2
                                   : (lead >= 0xE0 && lead <= 0xEF) ? 3
                                   : (lead >= 0xF0 && lead <= 0xF4) ? 4
                                                                    : 0;
        if (length == 0 || i + length > text.size() || !utf8.isLegal(bytes + i, static_cast<int>(length))) {
            return false;
        }
        i += length;
    }
    return true;
}

std::string normaliseNumbers(std::string_view line) {
    std::string out;
    out.reserve(line.size() + 8);
    bool inString = false;
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (inString) {
            out += c;
            // The escaped character is copied with its backslash, so an escaped quote does not end
            // the string and digits inside strings are never rewritten.
            if (c == '\\' && i + 1 < line.size()) {
                out += line[i + 1];
                i += 2;
                continue;
            }
            inString = c != '"';
            ++i;
            continue;
        }
        if (c == '"') {
            inString = true;
            out += c;
            ++i;
            continue;
        }
        if (!startsNumber(c)) {
            out += c;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && inNumber(line[end])) {
            ++end;
        }
        out += rewrite(line.substr(i, end - i));
        i = end;
    }
    return out;
}

std::string printableAscii(std::string text) {
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // DEL (0x7F) is replaced too, and each byte of a multi-byte UTF-8 character becomes its
        // own '?'.
        if (byte < 0x20 || byte >= 0x7F) {
            c = '?';
        }
    }
    return text;
}

}  // namespace ara::com::simulation::json
