#include "Command/Query/AttributeValueSearch.h"

#include <Poco/RegularExpression.h>

#include "Command/UrlPath.h"

namespace Zuno {
namespace Command {

AttributeValueSearch::AttributeValueSearch(const std::string& attributeName, const std::string& queryValue)
  : AbstractValueSearch(queryValue), m_attributeName(attributeName)
{
  for (const std::string& value : getSearchValues())
  {
    if (value.find(UrlPath::QUERY_WILDCARD) != std::string::npos)  // also finds "%25"
    {
      setExpression(createRegEx(getSearchValues()));
      break;
    }
  }
}

AttributeValueSearch::~AttributeValueSearch() = default;

}  // namespace Command
}  // namespace Zuno
