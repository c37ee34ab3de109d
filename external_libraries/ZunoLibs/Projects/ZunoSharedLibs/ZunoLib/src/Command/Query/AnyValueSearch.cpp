#include "Command/Query/AnyValueSearch.h"

#include <Poco/RegularExpression.h>

namespace Zuno {
namespace Command {

AnyValueSearch::AnyValueSearch(const std::string& queryValue) : AbstractValueSearch(queryValue)
{
  if (getSearchValues().empty())
  {
    // An expression of no value would match nothing or everything; the search is refused.
    setValid(false);
    return;
  }
  setExpression(createRegEx(getSearchValues()));
}

AnyValueSearch::~AnyValueSearch() = default;

}  // namespace Command
}  // namespace Zuno
