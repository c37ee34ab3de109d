#pragma once

#include <tq/log/LogStream.h>

#include <string>
#include <string_view>

namespace qev {

/// Writes a text that came from outside the process (a client's source or parameter name, a
/// parameter's text) into a log line so that it cannot break or forge the line: control
/// characters (below 0x20 and 0x7F) become "\xHH" and a backslash "\\"; everything else is
/// written as it is. The text must outlive the statement that writes it.
struct EscapedText {
    std::string_view text;

    void print(tq::log::LogStream& stream) const { stream << escaped(text); }

    static std::string escaped(std::string_view text) {
        static constexpr char HEX[] = "0123456789abcdef";
        std::string out;
        out.reserve(text.size());
        for (const char c : text) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte == 0x7F) {
                out += "\\x";
                out += HEX[byte >> 4];
                out += HEX[byte & 0xF];
            } else if (c == '\\') {
                out += "\\\\";
            } else {
                out += c;
            }
        }
        return out;
    }
};

}  // namespace qev
