/*
 * Holds the query value and a WildcardMatcher built from its comma-separated values. It also
 * supplies the shared pieces the value searches build their matchImpl on: the depth-0 entries, the
 * text form of a scalar JSON value and the walk over an array's elements. An over-long query value
 * yields a matcher of no value and an invalid search. The array walks call back into the derived
 * matchImpl, which enforces the depth limit.
 */
#include "Command/Query/AbstractValueSearch.h"

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>

#include "Command/Query/QueryText.h"
#include "Data/AttributeValueArrayBase.h"
#include "Util/JSONTools.h"

namespace Zuno {
namespace Command {

namespace {

// An over-long query value is not split: its search is invalid and matches nothing.
std::vector<std::string> valuesOf(const std::string& queryValue)
{
  // The same length test as the constructor's setValid, so the matcher and getSearchValues agree:
  // a value of 8193 bytes gives no values, one of 8192 is split.
  return queryValue.size() > AbstractValueSearch::MAX_QUERY_VALUE_LENGTH ? std::vector<std::string>()
                                                                          : AbstractValueSearch::splitValues(queryValue);
}

}  // namespace

AbstractValueSearch::AbstractValueSearch(const std::string& queryValue)
  : m_queryValue(queryValue), m_matcher(valuesOf(queryValue))
{
  setValid(queryValue.size() <= MAX_QUERY_VALUE_LENGTH);
}

AbstractValueSearch::~AbstractValueSearch() = default;

std::vector<std::string> AbstractValueSearch::splitValues(const std::string& text)
{
  return splitCommaList(text);
}

std::vector<std::string> AbstractValueSearch::getSearchValues() const
{
  return valuesOf(m_queryValue);
}

bool AbstractValueSearch::match(const Poco::Dynamic::Var& value) const
{
  return matchImpl(value, 0);
}

bool AbstractValueSearch::match(const Data::AttributeValueBase& value) const
{
  return matchImpl(value, 0);
}

bool AbstractValueSearch::textOf(const Poco::Dynamic::Var& value, std::string& text)
{
  // An empty Var (a JSON null) has no text, and callers write textOf(...) && match(...), so null
  // never matches.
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
    // Any other type goes through Var::toString; a type without a text form throws a Poco
    // exception, which becomes a plain no-match instead of leaving the search.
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
    // With objectsAtSameDepth an object element keeps the array's depth: from depth 0, an object
    // element is searched at 0 and its members at 1, while a string element is searched at 1.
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
  // The cast to a reference throws std::bad_cast for a value that is no array; the shown callers
  // reach this only after isArray() is true.
  for (const Data::AttributeValueBase* element : dynamic_cast<const Data::AttributeValueArrayBase&>(array).getValueArray())
  {
    const bool sameDepth = objectsAtSameDepth && element != nullptr && element->isXObjReference();
    // A null element is skipped before it could be dereferenced.
    if (element != nullptr && matchImpl(*element, sameDepth ? depth : depth + 1))
    {
      return true;
    }
  }
  return false;
}

}  // namespace Command
}  // namespace Zuno
