#pragma once

#include <stdexcept>
#include <string>

namespace Zuno {
namespace Command {

/// A value search that could not tell whether an element matches (a value it cannot read, a
/// matching that gave up or failed): what the request selects is unknown. A GET answers it 400
/// with this message, which names the search; a change tested against it counts as concerning
/// the subscription, whose load then answers as a GET does.
///
/// Not a Poco::Exception, so that the catches of a query's own faults, which answer 500, let it
/// through to where its answer is made.
class SearchFailedException : public std::runtime_error
{
public:
  /// parameter and value as the request's query has them ("$q" for a free-text search, else
  /// the attribute's name); a long value is cut as a log line shows a client's text.
  SearchFailedException(const std::string& parameter, const std::string& value);
};

}  // namespace Command
}  // namespace Zuno
