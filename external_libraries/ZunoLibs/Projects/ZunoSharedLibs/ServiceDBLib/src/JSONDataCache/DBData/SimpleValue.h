#pragma once

#include <string>

#include <Poco/Dynamic/Var.h>
#include <Poco/Optional.h>

#include "Command/Query/WildcardMatcher.h"

namespace Zuno {
namespace DBData {
namespace Index {

/// The index key of a single value. Keys order by their values' text forms (so 10 sorts
/// before 9, and the number 5 and the text 5 are one key); null sorts after every value.
class SimpleValue
{
public:
  explicit SimpleValue(const Poco::Dynamic::Var& value) : m_value(value) {}

  const Poco::Dynamic::Var& getValue() const { return m_value; }

  /// Equal by text form.
  bool match(const Poco::Dynamic::Var& value) const;
  /// A value of the matcher covers the whole text form, which is computed on the first call and
  /// kept (not safe for concurrent readers). An empty text never matches.
  bool match(const Command::WildcardMatcher& matcher) const;

  bool operator<(const SimpleValue& other) const;

private:
  mutable Poco::Optional<std::string> m_textForm;
  Poco::Dynamic::Var m_value;
};

}  // namespace Index
}  // namespace DBData
}  // namespace Zuno
