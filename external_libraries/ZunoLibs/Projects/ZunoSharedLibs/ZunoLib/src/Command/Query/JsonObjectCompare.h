#pragma once

#include <utility>
#include <vector>

#include <Poco/Dynamic/Var.h>
#include <Poco/JSON/Object.h>
#include <Poco/SharedPtr.h>

#include "Command/Query/SortingParameter.h"

namespace Zuno {
namespace Command {

/// The order of the elements of a collection answer under a sorting criterion, field by field.
///
/// Values are ordered totally, by kind first: missing < null < boolean < number < text <
/// array < object; within a kind booleans false before true, numbers numerically (integers
/// exactly, also signed against unsigned; NaN after every other number), texts byte by byte,
/// arrays shorter first and then element by element, objects by the text of their "id". So no
/// value makes the comparison throw, and a descending field reverses the whole order (missing
/// members last). Holds a copy of the criterion; only reads the objects.
class JsonObjectCompare
{
public:
  enum Result
  {
    LESS = -1,
    EQUAL = 0,
    GREATER = 1
  };

  explicit JsonObjectCompare(const SortingParameter& sorting);

  /// The members of an object that the fields read, in field order, each with whether it is
  /// there: made once per object, keys spare a sort the lookups and copies of every comparison.
  using Key = std::vector<std::pair<bool, Poco::Dynamic::Var>>;

  /// Whether a comes before b; objects that no field tells apart are equal.
  bool operator()(const Poco::SharedPtr<Poco::JSON::Object>& a, const Poco::SharedPtr<Poco::JSON::Object>& b) const;
  bool operator()(const Poco::JSON::Object& a, const Poco::JSON::Object& b) const;
  /// The same for the keys of two objects.
  bool operator()(const Key& a, const Key& b) const;
  Key keyOf(const Poco::JSON::Object& object) const;

  /// Two present values; beyond depth 2 (arrays inside arrays) every pair is equal.
  static Result compareValues(const Poco::Dynamic::Var& first, const Poco::Dynamic::Var& second, int depth);

private:
  SortingParameter m_sorting;
};

}  // namespace Command
}  // namespace Zuno
