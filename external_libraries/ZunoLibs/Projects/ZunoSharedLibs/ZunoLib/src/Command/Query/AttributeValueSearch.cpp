/*
 * Matches the value of one named member against the search's values: references and JSON objects
 * by their identifier text, arrays by any element, and scalars through matchPrimitive.
 * matchPrimitive picks the comparison by the value's type: words for booleans, decimal text for
 * integers, a numeric test for other numbers when no value holds a wildcard, and text otherwise.
 */
#include "Command/Query/AttributeValueSearch.h"

#include <cmath>
#include <limits>

#include <Poco/Dynamic/Var.h>
#include <Poco/NumberFormatter.h>
#include <Poco/NumberParser.h>

#include "Command/Query/QueryText.h"
#include "Data/AttributeValueObjectBase.h"
#include "Data/XObjectBase.h"
#include "Util/JSONTools.h"

namespace Zuno {
namespace Command {

AttributeValueSearch::AttributeValueSearch(const std::string& attributeName, const std::string& queryValue)
  : AbstractValueSearch(queryValue), m_attributeName(attributeName)
{
}

AttributeValueSearch::~AttributeValueSearch() = default;

bool AttributeValueSearch::matchImpl(const Poco::Dynamic::Var& value, int depth) const
{
  if (depth >= MAX_DEPTH)
  {
    return false;
  }
  if (const Poco::JSON::Object* object = Util::JSONTools::extractJsonObject(value))
  {
    // An empty id is refused before match, which must not get an empty text.
    const std::string id = idTextOf(*object);
    return !id.empty() && match(id);
  }
  if (const Poco::JSON::Array* array = Util::JSONTools::extractJsonArray(value))
  {
    // false: every element goes one level deeper, so from depth 0 an array's elements are read at
    // 1 and an array nested in it stops at 2.
    return anyElementMatches(*array, depth, false);
  }
  return matchPrimitive(value);
}

bool AttributeValueSearch::matchImpl(const Data::AttributeValueBase& value, int depth) const
{
  if (depth >= MAX_DEPTH)
  {
    return false;
  }
  if (value.isArray())
  {
    return anyElementMatches(value, depth, false);
  }
  if (value.isXObjReference())
  {
    // Only the referenced object's id text is compared; its other values are not searched.
    return match(dynamic_cast<const Data::AttributeValueObjectBase&>(value).getObject().getId().toString());
  }
  return matchPrimitive(value.asGeneric());
}

bool AttributeValueSearch::matchPrimitive(const Poco::Dynamic::Var& value) const
{
  if (value.isEmpty())
  {
    return false;
  }
  if (value.type() == typeid(bool))
  {
    return match(std::string(value.extract<bool>() ? "true" : "false"));
  }
  if (value.isInteger())
  {
    // Each sign is formatted through its own 64-bit type so a large unsigned value keeps its
    // digits; 42 is matched as the text "42".
    return match(value.isSigned() ? Poco::NumberFormatter::format(value.convert<Poco::Int64>())
                                  : Poco::NumberFormatter::format(value.convert<Poco::UInt64>()));
  }
  // A pattern cannot be compared as a number, so with any wildcard the number falls through to its
  // text.
  if (value.isNumeric() && !matcher().hasWildcard())
  {
    const double number = value.convert<double>();
    // Without a wildcard every value is a plain one.
    for (const std::string& searched : matcher().plainValues())
    {
      double parsed = 0.0;
      // tryParseFloat reads '.' as the decimal and ',' as the thousands separator. Example: number
      // 2.5 against "2.5" gives difference 0 and matches; against "abc" the difference is 2.5 and
      // it does not.
      const double difference = Poco::NumberParser::tryParseFloat(searched, parsed, '.', ',') ? number - parsed : number;
      // The absolute epsilon (about 2.2e-16) makes this an exact comparison for numbers away from
      // zero.
      if (std::fabs(difference) <= std::numeric_limits<double>::epsilon())
      {
        return true;
      }
    }
    return false;
  }
  std::string text;
  // Strings and other scalars are compared by their text.
  return textOf(value, text) && match(text);
}

}  // namespace Command
}  // namespace Zuno
