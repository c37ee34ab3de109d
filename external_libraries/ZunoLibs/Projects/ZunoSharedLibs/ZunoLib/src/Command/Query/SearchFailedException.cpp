/*
 * Builds the message of a failed value search from the query parameter and the client's value, cut
 * by clientText.
 */
#include "Command/Query/SearchFailedException.h"

#include "Logging/Log.h"

namespace Zuno {
namespace Command {

SearchFailedException::SearchFailedException(const std::string& parameter, const std::string& value)
  : std::runtime_error("The search " + parameter + "=" + Logging::clientText(value) + " could not be completed")
{
}

}  // namespace Command
}  // namespace Zuno
