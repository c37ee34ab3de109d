#pragma once

#include <string>

#include "Command/Query/AbstractValueSearch.h"

namespace Zuno {
namespace Command {

/// name=value: the values are searched in the member called name. Values without wildcard
/// are compared as plain texts; with one, all values are matched by an expression.
class AttributeValueSearch : public AbstractValueSearch
{
public:
  /// Throws Poco::RegularExpressionException when a value with wildcard makes no valid
  /// expression.
  AttributeValueSearch(const std::string& attributeName, const std::string& queryValue);
  ~AttributeValueSearch() override;

  const std::string& getAttributeName() const { return m_attributeName; }
  bool hasRegEx() const { return expression() != nullptr; }

private:
  std::string m_attributeName;
};

}  // namespace Command
}  // namespace Zuno
