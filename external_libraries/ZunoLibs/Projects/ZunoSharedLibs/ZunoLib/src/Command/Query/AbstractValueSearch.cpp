#include "Command/Query/AbstractValueSearch.h"

#include <algorithm>

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/RegularExpression.h>

#include "Command/Query/QueryText.h"
#include "Command/UrlPath.h"
#include "Data/AttributeValueArrayBase.h"
#include "Util/JSONTools.h"

namespace Zuno {
namespace Command {

namespace {

// "." also matches line breaks, and "$" only the very end of the text: a wildcard stands for
// any characters, and a value ends where the text ends.
constexpr int EXPRESSION_OPTIONS = Poco::RegularExpression::RE_DOTALL | Poco::RegularExpression::RE_DOLLAR_ENDONLY;

// The pieces of literal text between the wildcard runs: one more than there are runs.
std::vector<std::string> literalPieces(const std::string& value)
{
  std::vector<std::string> pieces;
  std::string::size_type position = 0;
  Poco::RegularExpression::Match run{std::string::npos, 0};
  while (position < value.size() && AbstractValueSearch::findWildCard().match(value, position, run) > 0 &&
         run.offset != std::string::npos)
  {
    pieces.push_back(value.substr(position, run.offset - position));
    position = run.offset + run.length;
  }
  pieces.push_back(position < value.size() ? value.substr(position) : std::string());
  return pieces;
}

// A backslash before any ASCII character that is neither a letter nor a digit takes its
// meaning away; bytes above ASCII are plain characters to the expression. A zero byte would
// end the pattern text and is written as an escape.
std::string escaped(const std::string& text)
{
  std::string result;
  result.reserve(2 * text.size());
  for (const char c : text)
  {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0)
    {
      result += "\\x00";
    }
    else if (byte >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
    {
      result += c;
    }
    else
    {
      result += '\\';
      result += c;
    }
  }
  return result;
}

std::unique_ptr<Poco::RegularExpression> compile(const std::string& pattern)
{
  return std::unique_ptr<Poco::RegularExpression>(new Poco::RegularExpression(pattern, EXPRESSION_OPTIONS, true));
}

}  // namespace

AbstractValueSearch::AbstractValueSearch(const std::string& queryValue) : m_queryValue(queryValue)
{
  if (queryValue.size() > MAX_QUERY_VALUE_LENGTH)
  {
    setValid(false);
    return;
  }
  m_searchValues = splitValues(queryValue);
}

AbstractValueSearch::~AbstractValueSearch() = default;

std::vector<std::string> AbstractValueSearch::splitValues(const std::string& text)
{
  return splitCommaList(text);
}

const Poco::RegularExpression& AbstractValueSearch::findWildCard()
{
  // The longer form first: the first alternative that fits is taken, so "%|%25" would split
  // "%25" into a wildcard and the text "25".
  static const Poco::RegularExpression wildcards("(" + UrlPath::QUERY_WILDCARD_HTML + "|" + UrlPath::QUERY_WILDCARD +
                                                 ")+", 0, true);
  return wildcards;
}

bool AbstractValueSearch::hasWildcard(const std::string& value)
{
  return value.find(UrlPath::QUERY_WILDCARD) != std::string::npos;  // also finds "%25"
}

std::string AbstractValueSearch::createPattern(const std::string& value)
{
  // Text between two wildcards is taken at its first place after the previous piece, inside
  // an atomic group: that place is always the best one (it leaves the most room for the
  // rest), so the expression never has to try another. Only the last piece, which must end
  // the text, is searched for from the end.
  const std::vector<std::string> pieces = literalPieces(value);
  std::string pattern = "^" + escaped(pieces.front());
  if (pieces.size() > 1)
  {
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i)
    {
      pattern += "(?>.*?" + escaped(pieces[i]) + ")";
    }
    pattern += ".*" + escaped(pieces.back());
  }
  return pattern + "$";
}

std::unique_ptr<Poco::RegularExpression> AbstractValueSearch::createRegEx(const std::string& value)
{
  return compile(createPattern(value));
}

std::unique_ptr<Poco::RegularExpression> AbstractValueSearch::createRegEx(const std::vector<std::string>& values)
{
  std::string pattern;
  for (const std::string& value : values)
  {
    pattern += (pattern.empty() ? "" : "|") + createPattern(value);
  }
  // The empty pattern only matches the empty text, which match() never accepts.
  return compile(pattern);
}

bool AbstractValueSearch::match(const std::string& text) const
{
  if (m_expression)
  {
    return m_expression->match(text, 0);
  }
  return std::find(m_searchValues.begin(), m_searchValues.end(), text) != m_searchValues.end();
}

bool AbstractValueSearch::match(const Poco::Dynamic::Var& value) const
{
  return matchImpl(value, 0);
}

bool AbstractValueSearch::match(const Data::AttributeValueBase& value) const
{
  return matchImpl(value, 0);
}

void AbstractValueSearch::setExpression(std::unique_ptr<Poco::RegularExpression> expression)
{
  m_expression = std::move(expression);
}

bool AbstractValueSearch::textOf(const Poco::Dynamic::Var& value, std::string& text)
{
  if (value.isEmpty())
  {
    return false;
  }
  if (value.type() == typeid(std::string))
  {
    text = value.extract<std::string>();
    return true;
  }
  try
  {
    text = value.toString();
    return true;
  }
  catch (const Poco::Exception&)
  {
    return false;
  }
}

bool AbstractValueSearch::anyElementMatches(const Poco::JSON::Array& array, int depth, bool objectsAtSameDepth) const
{
  for (const auto& element : array)
  {
    const bool sameDepth = objectsAtSameDepth && Util::JSONTools::extractJsonObject(element) != nullptr;
    if (matchImpl(element, sameDepth ? depth : depth + 1))
    {
      return true;
    }
  }
  return false;
}

bool AbstractValueSearch::anyElementMatches(const Data::AttributeValueBase& array, int depth,
                                            bool objectsAtSameDepth) const
{
  for (const Data::AttributeValueBase* element : dynamic_cast<const Data::AttributeValueArrayBase&>(array).getValueArray())
  {
    const bool sameDepth = objectsAtSameDepth && element != nullptr && element->isXObjReference();
    if (element != nullptr && matchImpl(*element, sameDepth ? depth : depth + 1))
    {
      return true;
    }
  }
  return false;
}

}  // namespace Command
}  // namespace Zuno
