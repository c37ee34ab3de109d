#pragma once

// A JSON text as a user typed it on qev-sim's command line, read against JSON's grammar
// (RFC 8259) without building anything, so that a fault is shown where it is. Poco's parser
// says what it met but not where, and shows the end of the text as a raw byte.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ara::com::simulation {

class JsonSyntax final {
public:
    /// The first fault of `text` as one line of printable ASCII, e.g. "unexpected end of input at
    /// offset 22: expected ',' or ']'"; the offset counts bytes from 0, and a text of several
    /// lines adds the line and column. Bytes outside printable ASCII are shown as \xNN. None for
    /// a JSON text of UTF-8 whose arrays and objects nest at most `deepest` levels.
    static std::optional<std::string> firstFault(std::string_view text, std::size_t deepest);
};

}  // namespace ara::com::simulation
