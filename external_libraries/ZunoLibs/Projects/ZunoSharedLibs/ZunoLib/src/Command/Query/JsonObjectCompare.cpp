/*
 * Orders JSON objects under a sorting criterion by comparing, field by field, the members each
 * field names. keyOf reads those members once per object into a Key, and operator() compares two
 * Keys so a sort does no lookups per comparison. The object and shared-pointer overloads build the
 * Keys on the spot. compareValues ranks two present values first by kind and then within the kind,
 * recursing into arrays. Missing members are decided before compareValues is reached.
 */
#include "Command/Query/JsonObjectCompare.h"

#include <cmath>
#include <string>

#include <Poco/Dynamic/Var.h>
#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>

#include "Command/Query/QueryText.h"
#include "Util/JSONTools.h"

namespace Zuno {
namespace Command {

namespace {

// Top-level values are compared at depth 0, so array elements are compared down to depth 2 and
// anything deeper counts as equal.
constexpr int MAX_DEPTH = 2;

// The kinds in their order; a member that is missing sorts before all of them.
enum Kind
{
  // kindOf never returns this; only the presence flag of a Key produces the missing case.
  KIND_MISSING,
  KIND_NULL,
  KIND_BOOLEAN,
  KIND_NUMBER,
  KIND_TEXT,
  KIND_ARRAY,
  KIND_OBJECT
};

// The tests run in this order and the first that fits wins, so everything that is not empty, bool,
// object, array or a non-string number is ranked as text.
Kind kindOf(const Poco::Dynamic::Var& value)
{
  if (value.isEmpty())
  {
    return KIND_NULL;
  }
  if (value.type() == typeid(bool))
  {
    return KIND_BOOLEAN;
  }
  if (Util::JSONTools::testJsonObject(value, nullptr))
  {
    return KIND_OBJECT;
  }
  if (Util::JSONTools::testJsonArray(value, nullptr))
  {
    return KIND_ARRAY;
  }
  // A numeric string such as "12" is excluded here and ranks as text, after every number.
  if (value.isNumeric() && !value.isString())
  {
    return KIND_NUMBER;
  }
  return KIND_TEXT;
}

// Needs only operator<; for bool, false sorts before true.
template <typename T>
JsonObjectCompare::Result order(const T& a, const T& b)
{
  if (a < b)
  {
    return JsonObjectCompare::LESS;
  }
  return b < a ? JsonObjectCompare::GREATER : JsonObjectCompare::EQUAL;
}

JsonObjectCompare::Result compareNumbers(const Poco::Dynamic::Var& a, const Poco::Dynamic::Var& b)
{
  // Integer pairs are compared exactly; a pair with any non-integer goes through double below.
  if (a.isInteger() && b.isInteger())
  {
    if (a.isSigned() && b.isSigned())
    {
      return order(a.convert<Poco::Int64>(), b.convert<Poco::Int64>());
    }
    if (!a.isSigned() && !b.isSigned())
    {
      return order(a.convert<Poco::UInt64>(), b.convert<Poco::UInt64>());
    }
    // Signed against unsigned: a negative value is below every unsigned one, the rest compare
    // as unsigned.
    const Poco::Dynamic::Var& signedValue = a.isSigned() ? a : b;
    // Example: a = 3 unsigned, b = -5 signed; s = -5 < 0 gives LESS from the signed side, and
    // since a is the unsigned one the result is negated to GREATER.
    const Poco::Int64 s = signedValue.convert<Poco::Int64>();
    const JsonObjectCompare::Result signedFirst =
      s < 0 ? JsonObjectCompare::LESS
            : order(static_cast<Poco::UInt64>(s), (a.isSigned() ? b : a).convert<Poco::UInt64>());
    // Negating works because LESS and GREATER are -1 and 1 and EQUAL is 0.
    return a.isSigned() ? signedFirst : static_cast<JsonObjectCompare::Result>(-signedFirst);
  }
  const double x = a.convert<double>();
  const double y = b.convert<double>();
  if (std::isnan(x) || std::isnan(y))
  {
    // isnan is false for numbers and true for NaN, so NaN sorts after every number and two NaNs
    // are equal.
    return order(std::isnan(x), std::isnan(y));
  }
  return order(x, y);
}

// A value whose toString throws compares as the empty text, so ordering never throws.
std::string textOf(const Poco::Dynamic::Var& value)
{
  try
  {
    return value.toString();
  }
  catch (const Poco::Exception&)
  {
    return std::string();
  }
}

// Objects are ranked only by the id text; a value that yields no object counts as empty text.
std::string idOfObject(const Poco::Dynamic::Var& value)
{
  const Poco::JSON::Object* object = Util::JSONTools::extractJsonObject(value);
  return object == nullptr ? std::string() : idTextOf(*object);
}

}  // namespace

JsonObjectCompare::JsonObjectCompare(const SortingParameter& sorting) : m_sorting(sorting)
{
}

bool JsonObjectCompare::operator()(const Poco::SharedPtr<Poco::JSON::Object>& a,
                                   const Poco::SharedPtr<Poco::JSON::Object>& b) const
{
  return (*this)(*a, *b);
}

bool JsonObjectCompare::operator()(const Poco::JSON::Object& a, const Poco::JSON::Object& b) const
{
  // The same object is never before itself, which a strict weak ordering needs, and no Keys are
  // built for it.
  return &a != &b && (*this)(keyOf(a), keyOf(b));
}

bool JsonObjectCompare::operator()(const Key& a, const Key& b) const
{
  // Both Keys must come from keyOf under this same criterion: they are indexed by field position
  // without a size check.
  const std::vector<OrderedField>& fields = m_sorting.getFields();
  for (std::size_t i = 0; i < fields.size(); ++i)
  {
    const bool inA = a[i].first;
    const bool inB = b[i].first;
    Result result = EQUAL;
    if (inA && inB)
    {
      result = compareValues(a[i].second, b[i].second, 0);
    }
    else if (inA != inB)
    {
      // A present member ranks after a missing one, so missing members come first ascending and
      // last descending.
      result = inA ? GREATER : LESS;
    }
    if (result != EQUAL)
    {
      // A descending field flips the result, so GREATER means "comes before".
      return fields[i].isOrderDescending() ? result == GREATER : result == LESS;
    }
  }
  // No field tells them apart, so neither comes first, and a stable sort keeps their input order.
  return false;
}

JsonObjectCompare::Key JsonObjectCompare::keyOf(const Poco::JSON::Object& object) const
{
  Key key;
  key.reserve(m_sorting.getFields().size());
  for (const OrderedField& field : m_sorting.getFields())
  {
    const bool present = object.has(field.getName());
    // Absent members get an empty Var with the flag false, so presence is read from the flag, not
    // from the value.
    key.emplace_back(present, present ? object.get(field.getName()) : Poco::Dynamic::Var());
  }
  return key;
}

JsonObjectCompare::Result JsonObjectCompare::compareValues(const Poco::Dynamic::Var& first,
                                                           const Poco::Dynamic::Var& second, int depth)
{
  // Example: an array inside an array inside an array reaches depth 3 here, and its elements all
  // count as equal.
  if (depth > MAX_DEPTH)
  {
    return EQUAL;
  }
  const Kind kind = kindOf(first);
  const Kind otherKind = kindOf(second);
  if (kind != otherKind)
  {
    // The enum order is the rank: null < boolean < number < text < array < object.
    return order(kind, otherKind);
  }
  switch (kind)
  {
  case KIND_BOOLEAN:
    // extract<bool> is used only after kindOf saw the type is exactly bool.
    return order(first.extract<bool>(), second.extract<bool>());
  case KIND_NUMBER:
    return compareNumbers(first, second);
  case KIND_TEXT:
    return order(textOf(first), textOf(second));
  case KIND_OBJECT:
    return order(idOfObject(first), idOfObject(second));
  case KIND_ARRAY:
  {
    const Poco::JSON::Array* a = Util::JSONTools::extractJsonArray(first);
    const Poco::JSON::Array* b = Util::JSONTools::extractJsonArray(second);
    // An array value that does not extract is treated as empty.
    const std::size_t sizeA = a == nullptr ? 0 : a->size();
    const std::size_t sizeB = b == nullptr ? 0 : b->size();
    // A shorter array sorts first whatever its elements are: [9] comes before [1, 1].
    if (sizeA != sizeB)
    {
      return order(sizeA, sizeB);
    }
    for (std::size_t i = 0; i < sizeA; ++i)
    {
      const Result result = compareValues(a->get(static_cast<unsigned int>(i)), b->get(static_cast<unsigned int>(i)), depth + 1);
      if (result != EQUAL)
      {
        return result;
      }
    }
    return EQUAL;
  }
  // Reached for two nulls, which are equal.
  default:
    return EQUAL;
  }
}

}  // namespace Command
}  // namespace Zuno
