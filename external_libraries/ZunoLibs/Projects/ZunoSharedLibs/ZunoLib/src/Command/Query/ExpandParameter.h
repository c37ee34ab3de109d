#pragma once

#include <functional>
#include <string>

#include <Poco/SharedPtr.h>

#include "Command/Query/RenderCriterion.h"
#include "Util/JSONForward.h"

namespace Zuno {
namespace Data {
class XObjectBase;
}

namespace Command {

/// The $expand criterion: how deep the objects an answer refers to are written out, as a level
/// (LevelExpansion) or as a list of properties (PropertyExpansion). Applying it changes the
/// JSON handed in, and whatever shares its nested values, on the caller's thread.
class ExpandParameter : public RenderCriterion
{
public:
  /// The object rendered to this expansion.
  virtual Poco::SharedPtr<Poco::JSON::Object> apply(const Data::XObjectBase& object) const = 0;
  /// Reduces the nested objects of a rendered object to this expansion, in place.
  virtual void apply(Poco::JSON::Object& object) const = 0;

  /// Below 0: keeps only "id", "name" and "uri". From 0 on: every nested object or array held
  /// by shared pointer is expanded one level less.
  static void expandObject(Poco::JSON::Object& object, int level);
  /// Every shared object of the array at the same level, when the first element is one; any
  /// other array stays as it is.
  static void expandArray(Poco::JSON::Array& array, int level);

protected:
  /// Expands each member that holds an object or an array to the level levelOf(name) gives.
  static void expandMembers(Poco::JSON::Object& object, const std::function<int(const std::string&)>& levelOf);
};

}  // namespace Command
}  // namespace Zuno
