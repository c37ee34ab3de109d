#include "Command/Query/AbstractValueSearch.h"

#include <Poco/RegularExpression.h>

#include "Command/Query/QueryText.h"
#include "Command/UrlPath.h"

namespace Zuno {
namespace Command {

namespace {

// Runs of "%" and "%25", built once for the process. The longer form is tried first, so that
// "%25" is one wildcard and not "%" followed by the text "25".
const Poco::RegularExpression& wildcardExpression()
{
  static const Poco::RegularExpression expression(
    "(" + UrlPath::QUERY_WILDCARD_HTML + "|" + UrlPath::QUERY_WILDCARD + ")+", 0, true);
  return expression;
}

std::string patternOf(const std::string& value)
{
  std::string pattern = value;
  wildcardExpression().subst(pattern, ".*", Poco::RegularExpression::RE_GLOBAL);
  return "^" + pattern + "$";
}

}  // namespace

AbstractValueSearch::AbstractValueSearch(const std::string& queryValue)
  : m_queryValue(queryValue), m_searchValues(splitValues(queryValue))
{
}

AbstractValueSearch::~AbstractValueSearch() = default;

std::vector<std::string> AbstractValueSearch::splitValues(const std::string& text)
{
  return splitCommaList(text);
}

std::unique_ptr<Poco::RegularExpression> AbstractValueSearch::createRegEx(const std::string& value)
{
  return std::unique_ptr<Poco::RegularExpression>(new Poco::RegularExpression(patternOf(value), 0, true));
}

std::unique_ptr<Poco::RegularExpression> AbstractValueSearch::createRegEx(const std::vector<std::string>& values)
{
  std::string pattern;
  for (const std::string& value : values)
  {
    pattern += patternOf(value) + "|";
  }
  if (!pattern.empty())
  {
    pattern.pop_back();
  }
  return std::unique_ptr<Poco::RegularExpression>(new Poco::RegularExpression(pattern, 0, true));
}

void AbstractValueSearch::setExpression(std::unique_ptr<Poco::RegularExpression> expression)
{
  m_expression = std::move(expression);
}

}  // namespace Command
}  // namespace Zuno
