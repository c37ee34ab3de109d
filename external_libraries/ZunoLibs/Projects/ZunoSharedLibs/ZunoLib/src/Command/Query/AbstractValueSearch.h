#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Command/Query/SearchCriterion.h"

namespace Poco {
class RegularExpression;
}

namespace Zuno {
namespace Command {

/// Base of the two value searches: a comma-separated list of values, any of which may match,
/// where "%" (or its encoded form "%25") stands for any run of characters. A value with a
/// wildcard is matched by a regular expression built from the values; the other characters
/// of a value keep their meaning in that expression.
class AbstractValueSearch : public SearchCriterion
{
public:
  ~AbstractValueSearch() override;

  /// The values of the list: pieces trimmed, empty ones dropped, order kept.
  static std::vector<std::string> splitValues(const std::string& text);
  /// An expression of one value: wildcard runs become ".*", anchored at both ends. Throws
  /// Poco::RegularExpressionException when the value is no valid expression.
  static std::unique_ptr<Poco::RegularExpression> createRegEx(const std::string& value);
  /// The expressions of all values joined by "|"; the same exception.
  static std::unique_ptr<Poco::RegularExpression> createRegEx(const std::vector<std::string>& values);

  const std::string& getQueryValue() const { return m_queryValue; }
  const std::vector<std::string>& getSearchValues() const { return m_searchValues; }

protected:
  explicit AbstractValueSearch(const std::string& queryValue);

  const Poco::RegularExpression* expression() const { return m_expression.get(); }
  void setExpression(std::unique_ptr<Poco::RegularExpression> expression);

private:
  std::string m_queryValue;
  std::vector<std::string> m_searchValues;
  std::unique_ptr<Poco::RegularExpression> m_expression;
};

}  // namespace Command
}  // namespace Zuno
