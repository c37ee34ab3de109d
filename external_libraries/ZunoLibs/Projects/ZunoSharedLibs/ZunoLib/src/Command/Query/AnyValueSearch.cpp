/*
 * Implements the $q search: a JSON value or a typed attribute value matches when any scalar found
 * at depth 0 or 1 matches one of the search's values. Objects and references descend one level,
 * and arrays use the base class's element walk with objects kept at the same depth.
 */
#include "Command/Query/AnyValueSearch.h"

#include <Poco/Dynamic/Var.h>

#include "Data/AttributeBase.h"
#include "Data/AttributeValueObjectBase.h"
#include "Data/XObjectBase.h"
#include "Util/JSONTools.h"

namespace Zuno {
namespace Command {

AnyValueSearch::AnyValueSearch(const std::string& queryValue) : AbstractValueSearch(queryValue)
{
  if (matcher().empty())
  {
    // A search of no value would match nothing; it is refused.
    setValid(false);
  }
}

AnyValueSearch::~AnyValueSearch() = default;

bool AnyValueSearch::matchImpl(const Poco::Dynamic::Var& value, int depth) const
{
  // With MAX_DEPTH 2, the members of an object at depth 0 are searched at 1, and objects among
  // them (depth 2) stop here, so only direct children are read.
  if (depth >= MAX_DEPTH)
  {
    return false;
  }
  if (const Poco::JSON::Object* object = Util::JSONTools::extractJsonObject(value))
  {
    for (const auto& member : *object)
    {
      if (matchImpl(member.second, depth + 1))
      {
        return true;
      }
    }
    return false;
  }
  if (const Poco::JSON::Array* array = Util::JSONTools::extractJsonArray(value))
  {
    // true: object elements keep the array's depth, so objects inside an array have their members
    // searched like those of a directly nested object.
    return anyElementMatches(*array, depth, true);
  }
  std::string text;
  return textOf(value, text) && match(text);
}

bool AnyValueSearch::matchImpl(const Data::AttributeValueBase& value, int depth) const
{
  if (depth >= MAX_DEPTH)
  {
    return false;
  }
  if (value.isArray())
  {
    return anyElementMatches(value, depth, true);
  }
  if (value.isXObjReference())
  {
    const Data::XObjectBase& object = dynamic_cast<const Data::AttributeValueObjectBase&>(value).getObject();
    for (const auto& attribute : object.getAttributes())
    {
      // An attribute without a value pointer is skipped.
      const Data::AttributeValueBase* held = attribute.second.isNull() ? nullptr : attribute.second->getValueBase();
      if (held != nullptr && matchImpl(*held, depth + 1))
      {
        return true;
      }
    }
    return false;
  }
  // A scalar goes on as its generic Var at the same depth, so the JSON overload decides its text.
  return matchImpl(value.asGeneric(), depth);
}

}  // namespace Command
}  // namespace Zuno
