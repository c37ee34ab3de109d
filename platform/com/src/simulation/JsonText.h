#pragma once

// What the simulation protocol does to a command line before the JSON parser sees it, and to
// texts before they go back in a reply.

#include <string>
#include <string_view>

namespace ara::com::simulation::json {

/// Whether the text is valid UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUtf8(std::string_view text);

/// The line with its number literals made unambiguous for the parser, which wraps integers past
/// the 64-bit range and rounds literals to the nearest double: a literal whose exact value is an
/// integer of the 64-bit range is written as that integer ("2.0", "1e2" become "2", "100"), an
/// integer literal beyond that range gets a fraction (so it parses as a floating-point number),
/// and every other literal stays as it is. Strings and anything that is no number literal pass
/// unchanged.
std::string normaliseNumbers(std::string_view line);

/// The text with every byte outside printable ASCII replaced by '?': for messages that may
/// echo part of a line.
std::string printableAscii(std::string text);

}  // namespace ara::com::simulation::json
