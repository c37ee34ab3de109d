#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Command/Query/SearchCriterion.h"
#include "Command/Query/WildcardMatcher.h"

namespace Poco {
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
/// value a client sends is read as a pattern of any syntax.
///
/// The values are matched by one WildcardMatcher: a text costs one pass over it however many
/// values the list holds, equal values once, and a value without wildcard is a set lookup. So a
/// search costs about what a plain value of its length does; the query value is capped at
/// MAX_QUERY_VALUE_LENGTH bytes, as long as the longest event of a subscription, so that every
/// event a subscription may have is searched. The database's index lookup and the subscriptions'
/// test of a change use the same matcher. A search (a subscription keeps it as long as it lasts)
/// holds its query value and the matcher, not the list of values besides.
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

  /// The matcher of the values; for an invalid search one of no value, which matches nothing.
  const WildcardMatcher& matcher() const { return m_matcher; }
  /// Whether one of the values covers the whole text, which must not be empty.
  bool match(const std::string& text) const { return m_matcher.match(text); }
  /// The entries to the matching of a JSON value and of a typed value, at depth 0.
  bool match(const Poco::Dynamic::Var& value) const;
  bool match(const Data::AttributeValueBase& value) const;

  virtual bool matchImpl(const Poco::Dynamic::Var& value, int depth) const = 0;
  virtual bool matchImpl(const Data::AttributeValueBase& value, int depth) const = 0;

  const std::string& getQueryValue() const { return m_queryValue; }
  /// The values of the list (splitValues), none for an invalid search; split anew at each call,
  /// as a search keeps its values only in its matcher.
  std::vector<std::string> getSearchValues() const;

protected:
  /// Values are searched at the depths 0 and 1 only.
  static constexpr int MAX_DEPTH = 2;

  /// Invalid when the query value is longer than MAX_QUERY_VALUE_LENGTH.
  explicit AbstractValueSearch(const std::string& queryValue);

  /// The text of a scalar JSON value (booleans "true" and "false"); false for null and for a
  /// value without a text form.
  static bool textOf(const Poco::Dynamic::Var& value, std::string& text);
  /// Whether an element of the array matches one level deeper, or at the same depth for an
  /// object (a reference) when objectsAtSameDepth; null elements never match.
  bool anyElementMatches(const Poco::JSON::Array& array, int depth, bool objectsAtSameDepth) const;
  bool anyElementMatches(const Data::AttributeValueBase& array, int depth, bool objectsAtSameDepth) const;

private:
  std::string m_queryValue;
  WildcardMatcher m_matcher;
};

}  // namespace Command
}  // namespace Zuno
