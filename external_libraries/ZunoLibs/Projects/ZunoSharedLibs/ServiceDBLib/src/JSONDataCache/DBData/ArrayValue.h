#pragma once

#include <vector>

#include <Poco/Dynamic/Var.h>

#include "JSONDataCache/DBData/SimpleValue.h"

namespace Zuno {
namespace DBData {
namespace Index {

/// The index key of an array value: one key per element, ordered lexicographically.
class ArrayValue
{
public:
  /// From an empty value or the shared vector of an array value; any other content raises
  /// Poco::BadCastException.
  explicit ArrayValue(const Poco::Dynamic::Var& value);

  const std::vector<SimpleValue>& getValues() const { return m_values; }

  /// True when an element matches.
  bool match(const Poco::Dynamic::Var& value) const;
  bool match(const Command::WildcardMatcher& matcher) const;

  bool operator<(const ArrayValue& other) const;

private:
  std::vector<SimpleValue> m_values;
};

}  // namespace Index
}  // namespace DBData
}  // namespace Zuno
