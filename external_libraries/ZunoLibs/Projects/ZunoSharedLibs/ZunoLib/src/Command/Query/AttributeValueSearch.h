#pragma once

#include <string>

#include "Command/Query/AbstractValueSearch.h"

namespace Zuno {
namespace Command {

/// name=value: the values are searched in the member called name, by its text; a number, when
/// no value holds a wildcard, by its value.
class AttributeValueSearch : public AbstractValueSearch
{
public:
  AttributeValueSearch(const std::string& attributeName, const std::string& queryValue);
  ~AttributeValueSearch() override;

  const std::string& getAttributeName() const { return m_attributeName; }

  /// Depth 2 or more never matches; an object by the text of its "id" (none: no match), an
  /// array by one of its elements one level deeper, anything else by matchPrimitive.
  bool matchImpl(const Poco::Dynamic::Var& value, int depth) const override;
  /// An array by one of its elements one level deeper, a reference by the referenced object's
  /// UUID text, anything else by matchPrimitive of its dynamic value.
  bool matchImpl(const Data::AttributeValueBase& value, int depth) const override;
  /// A boolean or an integer by its text; a floating-point number, when no value holds a
  /// wildcard, numerically against each value (a value that is no number counts as 0,
  /// within the double epsilon), else by its text; anything else by its text. Null matches
  /// nothing.
  bool matchPrimitive(const Poco::Dynamic::Var& value) const;

private:
  std::string m_attributeName;
};

}  // namespace Command
}  // namespace Zuno
