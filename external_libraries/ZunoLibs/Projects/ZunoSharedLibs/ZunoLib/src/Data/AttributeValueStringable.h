#pragma once

#include <string>

#include <Poco/URI.h>
#include <Poco/UUID.h>

#include "Data/AttributeValue.h"
#include "Data/AttributeValueStringableBase.h"

namespace Zuno {
namespace Data {

/// A text, a UUID or a URI. Its dynamic value is its text; the elements of arrays of UUIDs
/// and URIs give the Poco objects instead (AttributeValueArray).
template <typename T>
class AttributeValueStringable : public AttributeValue<T, AttributeValueStringableBase>
{
public:
  using AttributeValue<T, AttributeValueStringableBase>::AttributeValue;

  /// The text itself, the UUID's lower-case form or the URI's text.
  std::string toString() const override;
  Poco::Dynamic::Var asGeneric() const override;
};

extern template class AttributeValue<std::string, AttributeValueStringableBase>;
extern template class AttributeValue<Poco::UUID, AttributeValueStringableBase>;
extern template class AttributeValue<Poco::URI, AttributeValueStringableBase>;
extern template class AttributeValueStringable<std::string>;
extern template class AttributeValueStringable<Poco::UUID>;
extern template class AttributeValueStringable<Poco::URI>;

}  // namespace Data
}  // namespace Zuno
