#pragma once

#include <string>

#include "Command/Query/AbstractValueSearch.h"

namespace Zuno {
namespace Command {

/// The $q criterion: the values are searched in every value of an object. Always matched by
/// its expression; a query value without any value ($q= or only commas) is invalid.
class AnyValueSearch : public AbstractValueSearch
{
public:
  /// Throws Poco::RegularExpressionException when a value is no valid expression.
  explicit AnyValueSearch(const std::string& queryValue);
  ~AnyValueSearch() override;

  const Poco::RegularExpression* getRegEx() const { return expression(); }
};

}  // namespace Command
}  // namespace Zuno
