#pragma once

#include <string>

#include "Command/Query/AbstractValueSearch.h"

namespace Zuno {
namespace Command {

/// The $q criterion: the values are searched in every value of an object, down to the members
/// of the objects directly below it (also inside arrays), each by its text; a query value
/// without any value ($q= or only commas) is invalid.
class AnyValueSearch : public AbstractValueSearch
{
public:
  explicit AnyValueSearch(const std::string& queryValue);
  ~AnyValueSearch() override;

  /// Depth 2 or more never matches; an object matches by one of its member values one level
  /// deeper, an array by one of its elements (objects at the same depth, others one deeper),
  /// anything else by its text. Null matches nothing.
  bool matchImpl(const Poco::Dynamic::Var& value, int depth) const override;
  /// An array by one of its elements (references at the same depth), a reference by one of the
  /// referenced object's values one level deeper, anything else as its dynamic value.
  bool matchImpl(const Data::AttributeValueBase& value, int depth) const override;
};

}  // namespace Command
}  // namespace Zuno
