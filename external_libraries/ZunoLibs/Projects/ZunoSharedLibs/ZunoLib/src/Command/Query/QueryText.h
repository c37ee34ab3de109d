#pragma once

#include <string>
#include <vector>

namespace Zuno {
namespace Command {

/// The pieces of a comma-separated query value, blanks around each trimmed and empty pieces
/// dropped, in order.
std::vector<std::string> splitCommaList(const std::string& text);

/// A decimal integer of a query value ("," accepted as thousands separator); false for a text
/// without digits, such as a lone sign.
bool parseInteger(const std::string& text, int& value);

}  // namespace Command
}  // namespace Zuno
