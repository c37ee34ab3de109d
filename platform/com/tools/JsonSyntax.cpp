/*
 * Checks a text against JSON's grammar in one recursive-descent pass and turns the first fault
 * into a one-line message. Reader walks the text with a single cursor and throws a Fault holding
 * the offset, an optional description and what was expected there. firstFault catches it, names
 * the byte at that offset through byteAt and adds the position from positionOf. Nothing is built
 * from the text, and nesting is capped by the depth the caller passes.
 */
#include "JsonSyntax.h"

#include <Poco/UTF8Encoding.h>

#include <algorithm>
#include <cstdio>

namespace ara::com::simulation {
namespace {

/// Where the text leaves the grammar: what is wrong there, and what was expected instead.
struct Fault {
    std::size_t offset;
    std::string what;  // empty: "unexpected" and the byte at the offset
    std::string expected;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

/// The byte at `offset` as printable text.
std::string byteAt(std::string_view text, std::size_t offset) {
    if (offset >= text.size()) {
        return "end of input";
    }
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (byte >= 0x20 && byte < 0x7F) {
        return std::string("'") + text[offset] + "'";
    }
    char escaped[16];
    // Other bytes print as two lowercase hexadecimal digits, keeping the message printable ASCII;
    // the 9 characters and terminator fit in 16 bytes.
    std::snprintf(escaped, sizeof escaped, "byte \\x%02x", static_cast<unsigned>(byte));
    return escaped;
}

/// "offset N", with the line and column (both from 1, the column in bytes) for a text of
/// several lines.
std::string positionOf(std::string_view text, std::size_t offset) {
    std::string position = "offset " + std::to_string(offset);
    if (text.find('\n') == std::string_view::npos) {
        return position;
    }
    const auto before = text.substr(0, offset);
    const auto lineStart = before.rfind('\n');
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    const auto column = 1 + offset - (lineStart == std::string_view::npos ? 0 : lineStart + 1);
    return position + " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

/// One pass over the text by recursive descent; the recursion is as deep as the nesting, which
/// is bounded.
class Reader {
public:
    Reader(std::string_view text, std::size_t deepest) : text_(text), deepest_(deepest) {}

    /// Throws Fault.
    void readText() {
        // Exactly one value, then only white space; anything else is reported at the first byte
        // that is not space.
        readValue();
        skipSpace();
        if (at_ != text_.size()) {
            fail("end of input after the value");
        }
    }

private:
    // Faults raised here leave the description empty, so the message names the byte found at the
    // cursor.
    [[noreturn]] void fail(const std::string& expected) const { throw Fault{at_, "", expected}; }

    bool atByte(char c) const { return at_ < text_.size() && text_[at_] == c; }

    void expectByte(char c, const char* expected) {
        if (!atByte(c)) {
            fail(expected);
        }
        ++at_;
    }

    void skipSpace() {
        // Only JSON's four white-space bytes count; a form feed, for one, is a fault.
        while (at_ < text_.size() &&
               (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    void readValue() {
        skipSpace();
        if (at_ == text_.size()) {
            fail("a value");
        }
        const char c = text_[at_];
        // The first byte picks the kind of value. A word is then checked byte by byte, so "tru"
        // fails at the end of input expecting "true".
        if (c == '{' || c == '[') {
            readContainer(c == '{');
        } else if (c == '"') {
            readString();
        } else if (c == '-' || isDigit(c)) {
            readNumber();
        } else if (c == 't') {
            readWord("true");
        } else if (c == 'f') {
            readWord("false");
        } else if (c == 'n') {
            readWord("null");
        } else {
            fail("a value");
        }
    }

    void readContainer(bool object) {
        // The depth is checked before it grows: with deepest 1, "[]" passes but "[[]]" fails at
        // the inner '['.
        if (depth_ == deepest_) {
            fail("at most " + std::to_string(deepest_) + " levels of nesting");
        }
        ++depth_;
        ++at_;
        const char close = object ? '}' : ']';
        skipSpace();
        if (atByte(close)) {
            ++at_;
        } else {
            // After a ',' another element is required, so "[1,]" fails at ']' expecting a value;
            // an empty container is accepted only by the check just above.
            for (;;) {
                if (object) {
                    skipSpace();
                    if (!atByte('"')) {
                        fail("a member name in double quotes");
                    }
                    readString();
                    skipSpace();
                    expectByte(':', "':' after the member name");
                }
                readValue();
                skipSpace();
                if (!atByte(',')) {
                    expectByte(close, object ? "',' or '}'" : "',' or ']'");
                    break;
                }
                ++at_;
            }
        }
        --depth_;
    }

    void readString() {
        // The cursor starts on the opening quote, which both callers have already checked.
        ++at_;
        for (;;) {
            if (at_ == text_.size()) {
                fail("'\"' to end the string");
            }
            const auto byte = static_cast<unsigned char>(text_[at_]);
            if (byte == '"') {
                ++at_;
                return;
            }
            // Raw bytes below 0x20, tab and line breaks included, must be escaped inside a string.
            if (byte < 0x20) {
                fail("a control byte in a string to be escaped, as \\u0001");
            }
            if (byte == '\\') {
                readEscape();
            } else if (byte >= 0x80) {
                readMultiByteCharacter();
            } else {
                ++at_;
            }
        }
    }

    void readEscape() {
        // start keeps the backslash's offset, so a surrogate fault can point at and quote the six
        // bytes of its escape.
        const auto start = at_++;
        if (at_ < text_.size() && std::string_view("\"\\/bfnrt").find(text_[at_]) != std::string_view::npos) {
            ++at_;
            return;
        }
        if (!atByte('u')) {
            fail("an escape: \\\" \\\\ \\/ \\b \\f \\n \\r \\t or \\u and four hexadecimal digits");
        }
        ++at_;
        const unsigned unit = readCodeUnit();
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            throw Fault{start, "unpaired surrogate " + std::string(text_.substr(start, 6)),
                        "\\ud800 to \\udbff before it"};
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const auto second = at_;
            if (!atByte('\\') || at_ + 1 >= text_.size() || text_[at_ + 1] != 'u') {
                fail("\\udc00 to \\udfff after the surrogate " + std::string(text_.substr(start, 6)));
            }
            at_ += 2;
            const unsigned low = readCodeUnit();
            if (low < 0xDC00 || low > 0xDFFF) {
                throw Fault{second, "unpaired surrogate " + std::string(text_.substr(start, 6)),
                            "\\udc00 to \\udfff after it"};
            }
        }
    }

    /// The four hexadecimal digits of a \u escape.
    unsigned readCodeUnit() {
        unsigned unit = 0;
        for (int i = 0; i < 4; ++i) {
            if (at_ == text_.size() || !isHexDigit(text_[at_])) {
                fail("four hexadecimal digits after \\u");
            }
            const char c = text_[at_++];
            // (c | 0x20) lowercases a letter; e.g. "00e9" gives 0, 0, then 14, then 14 * 16 + 9 =
            // 233.
            unit = unit * 16 + static_cast<unsigned>(isDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
        }
        return unit;
    }

    /// A character beyond ASCII: one well-formed UTF-8 sequence (no overlong form, surrogate or
    /// value past U+10FFFF).
    void readMultiByteCharacter() {
        const auto* bytes = reinterpret_cast<const unsigned char*>(text_.data()) + at_;
        // At most four bytes are offered to Poco, fewer near the end. A length below 2 is refused,
        // and so is a length past the bytes left, which means a sequence cut off by the end of the
        // text. Any sequence Poco judges illegal is refused too.
        const int left = static_cast<int>(std::min<std::size_t>(text_.size() - at_, 4));
        const int length = utf8_.sequenceLength(bytes, left);
        if (length < 2 || length > left || !Poco::UTF8Encoding::isLegal(bytes, length)) {
            fail("UTF-8 text");
        }
        at_ += static_cast<std::size_t>(length);
    }

    void readNumber() {
        if (atByte('-')) {
            ++at_;
        }
        // A leading 0 takes no more digits: in "01" the number ends after the 0, and the '1'
        // becomes the fault, expecting end of input.
        if (atByte('0')) {
            ++at_;
        } else {
            readDigits("a digit");
        }
        if (atByte('.')) {
            ++at_;
            readDigits("a digit after '.'");
        }
        if (atByte('e') || atByte('E')) {
            ++at_;
            if (atByte('+') || atByte('-')) {
                ++at_;
            }
            readDigits("a digit of the exponent");
        }
    }

    // At least one digit is required, so "1." and "1e" fail where the digit is missing.
    void readDigits(const char* expected) {
        if (at_ == text_.size() || !isDigit(text_[at_])) {
            fail(expected);
        }
        while (at_ < text_.size() && isDigit(text_[at_])) {
            ++at_;
        }
    }

    void readWord(std::string_view word) {
        for (const char c : word) {
            if (!atByte(c)) {
                fail(std::string(word));
            }
            ++at_;
        }
    }

    const std::string_view text_;
    const std::size_t deepest_;
    const Poco::UTF8Encoding utf8_;
    std::size_t at_ = 0;
    std::size_t depth_ = 0;
};

}  // namespace

std::optional<std::string> JsonSyntax::firstFault(std::string_view text, std::size_t deepest) {
    try {
        // Example: "[1,2" ends inside the array, so firstFault returns "unexpected end of input at
        // offset 4: expected ',' or ']'".
        Reader(text, deepest).readText();
        return std::nullopt;
    } catch (const Fault& fault) {
        const auto what = fault.what.empty() ? "unexpected " + byteAt(text, fault.offset) : fault.what;
        return what + " at " + positionOf(text, fault.offset) + ": expected " + fault.expected;
    }
}

}  // namespace ara::com::simulation
