#include "PrintableText.h"

#include <cstdint>
#include <cstdio>

namespace ara::log::backend {
namespace {

bool isHiddenCodePoint(std::uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) ||      // C1 controls
           c == 0x061C ||                   // Arabic letter mark
           c == 0x200E || c == 0x200F ||    // left-to-right and right-to-left marks
           c == 0x2028 || c == 0x2029 ||    // line and paragraph separators
           (c >= 0x202A && c <= 0x202E) ||  // embeddings and overrides
           (c >= 0x2066 && c <= 0x2069);    // isolates
}

/// Length of the valid UTF-8 sequence at the start of `text` and its code point; 0 when the
/// bytes there are no valid sequence (overlong forms, surrogates and values past U+10FFFF
/// included).
std::size_t decode(std::string_view text, std::uint32_t& codePoint) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length;
    std::uint32_t minimum;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte(i) & 0x3Fu);
    }
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

void appendEscape(std::string& out, const char* form, std::uint32_t value) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, form, static_cast<unsigned>(value));
    out += buffer;
}

}  // namespace

void appendPrintable(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<std::uint8_t>(text[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
            ++i;
            continue;
        }
        std::uint32_t codePoint = 0;
        const std::size_t length = byte < 0x80 ? 0 : decode(text.substr(i), codePoint);
        if (length == 0) {
            appendEscape(out, "\\x%02x", byte);
            ++i;
        } else if (isHiddenCodePoint(codePoint)) {
            appendEscape(out, "\\u%04x", codePoint);
            i += length;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
}

}  // namespace ara::log::backend
