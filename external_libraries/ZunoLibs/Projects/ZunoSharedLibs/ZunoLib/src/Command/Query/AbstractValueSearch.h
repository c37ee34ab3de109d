#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Command/Query/SearchCriterion.h"

namespace Poco {
class RegularExpression;
namespace Dynamic {
class Var;
}
namespace JSON {
class Array;
}
}  // namespace Poco

namespace Zuno {
namespace Data {
class AttributeValueBase;
}

namespace Command {

/// Base of the two value searches: a comma-separated list of values, any of which may match.
/// A value is literal text in which only "%" (or its encoded form "%25") has a meaning: a run
/// of them stands for any run of characters. Every other character matches itself, so no
/// value a client sends is read as regular-expression syntax.
///
/// A search with a wildcard matches through an expression built from the values in a form
/// that cannot backtrack (every wildcard takes the earliest place its next piece of text
/// fits, for good), so matching costs at most the length of the text times the number of
/// wildcards; the query value itself is capped at MAX_QUERY_VALUE_LENGTH bytes, as long as the
/// longest event of a subscription, so that every event a subscription may have is searched.
/// The expression of any value within the cap compiles (the most wildcards or values such a
/// value holds make well under the 64 KiB a compiled expression may take), and a value costs in
/// proportion to its length: the events of a connection together are bounded (128 KiB).
///
/// A JSON null never matches and never throws. Immutable after construction; matching takes
/// no lock and may run on any thread.
class AbstractValueSearch : public SearchCriterion
{
public:
  /// A longer query value makes the search invalid.
  static constexpr std::size_t MAX_QUERY_VALUE_LENGTH = 8192;

  ~AbstractValueSearch() override;

  /// The values of the list: pieces trimmed, empty ones dropped, order kept.
  static std::vector<std::string> splitValues(const std::string& text);
  /// Whether the value holds a wildcard.
  static bool hasWildcard(const std::string& value);
  /// The expression of one run of wildcards, built once on first use (thread-safe) and only
  /// read afterwards: "%25" counts as one wildcard, not as "%" followed by the text "25".
  static const Poco::RegularExpression& findWildCard();
  /// The anchored expression text of one value: its characters escaped, every wildcard run a
  /// match of any text (see the class comment). Used by the database's index lookup too.
  static std::string createPattern(const std::string& value);
  /// An expression of one value.
  static std::unique_ptr<Poco::RegularExpression> createRegEx(const std::string& value);
  /// The expressions of all values as alternatives; no value gives one that matches nothing.
  static std::unique_ptr<Poco::RegularExpression> createRegEx(const std::vector<std::string>& values);

  /// With an expression: the expression covers the whole text, which must not be empty.
  /// Without: the text equals one of the values byte for byte.
  bool match(const std::string& text) const;
  /// The entries to the matching of a JSON value and of a typed value, at depth 0.
  bool match(const Poco::Dynamic::Var& value) const;
  bool match(const Data::AttributeValueBase& value) const;

  virtual bool matchImpl(const Poco::Dynamic::Var& value, int depth) const = 0;
  virtual bool matchImpl(const Data::AttributeValueBase& value, int depth) const = 0;

  const std::string& getQueryValue() const { return m_queryValue; }
  const std::vector<std::string>& getSearchValues() const { return m_searchValues; }

protected:
  /// Values are searched at the depths 0 and 1 only.
  static constexpr int MAX_DEPTH = 2;

  /// Invalid when the query value is longer than MAX_QUERY_VALUE_LENGTH.
  explicit AbstractValueSearch(const std::string& queryValue);

  const Poco::RegularExpression* expression() const { return m_expression.get(); }
  void setExpression(std::unique_ptr<Poco::RegularExpression> expression);

  /// The text of a scalar JSON value (booleans "true" and "false"); false for null and for a
  /// value without a text form.
  static bool textOf(const Poco::Dynamic::Var& value, std::string& text);
  /// Whether an element of the array matches one level deeper, or at the same depth for an
  /// object (a reference) when objectsAtSameDepth; null elements never match.
  bool anyElementMatches(const Poco::JSON::Array& array, int depth, bool objectsAtSameDepth) const;
  bool anyElementMatches(const Data::AttributeValueBase& array, int depth, bool objectsAtSameDepth) const;

private:
  std::string m_queryValue;
  std::vector<std::string> m_searchValues;
  std::unique_ptr<Poco::RegularExpression> m_expression;
};

}  // namespace Command
}  // namespace Zuno
