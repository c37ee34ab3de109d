#pragma once

#include <string>
#include <vector>

namespace Poco {
namespace JSON {
class Object;
}
}  // namespace Poco

namespace Zuno {
namespace Command {

/// The pieces of a comma-separated query value, blanks around each trimmed and empty pieces
/// dropped, in order.
std::vector<std::string> splitCommaList(const std::string& text);

/// A decimal integer of a query value ("," accepted as thousands separator); false for a text
/// without digits, such as a lone sign.
bool parseInteger(const std::string& text, int& value);

/// The text of an object's "id" member: the empty text when there is none, it is null or it
/// has no text form.
std::string idTextOf(const Poco::JSON::Object& object);

}  // namespace Command
}  // namespace Zuno
