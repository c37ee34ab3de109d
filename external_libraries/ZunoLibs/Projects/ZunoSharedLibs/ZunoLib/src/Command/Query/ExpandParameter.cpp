/*
 * Trims rendered JSON in place to an expansion level. expandObject either strips an object to its
 * identifying members or hands each nested object or array to expandMembers one level lower, and
 * expandArray gives each object element the same level. The recursion ends where the level drops
 * below 0.
 */
#include "Command/Query/ExpandParameter.h"

#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>

#include "Data/XObjectBase.h"

namespace Zuno {
namespace Command {

void ExpandParameter::expandMembers(Poco::JSON::Object& object, const std::function<int(const std::string&)>& levelOf)
{
  for (const std::string& name : object.getNames())
  {
    // getObject yields null for a member that is not a shared object, so only those members reach
    // the array test.
    Poco::JSON::Object::Ptr nested = object.getObject(name);
    if (!nested.isNull())
    {
      expandObject(*nested, levelOf(name));
      continue;
    }
    Poco::JSON::Array::Ptr array = object.getArray(name);
    if (!array.isNull())
    {
      expandArray(*array, levelOf(name));
    }
  }
}

void ExpandParameter::expandObject(Poco::JSON::Object& object, int level)
{
  if (level < 0)
  {
    for (const std::string& name : object.getNames())
    {
      if (!Data::XObjectBase::isXObjectAttribute(name))
      {
        // Removing while looping works because the loop runs over the names getNames returned.
        object.remove(name);
      }
    }
    return;
  }
  // Example: level 1 expands nested objects at level 0, whose own nested objects go to -1 and keep
  // only id, name and uri.
  expandMembers(object, [level](const std::string&) { return level - 1; });
}

void ExpandParameter::expandArray(Poco::JSON::Array& array, int level)
{
  // An array whose first element is no shared object is taken as one of scalars and left
  // untouched.
  if (array.size() == 0 || array.getObject(0).isNull())
  {
    return;
  }
  // Elements of the database's arrays are all of one kind; one that is no shared object is
  // left as it is.
  for (std::size_t i = 0; i < array.size(); ++i)
  {
    Poco::JSON::Object::Ptr element = array.getObject(static_cast<unsigned int>(i));
    if (!element.isNull())
    {
      expandObject(*element, level);
    }
  }
}

}  // namespace Command
}  // namespace Zuno
