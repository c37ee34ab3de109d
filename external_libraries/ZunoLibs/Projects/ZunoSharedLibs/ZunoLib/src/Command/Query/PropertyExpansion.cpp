#include "Command/Query/PropertyExpansion.h"

#include <algorithm>

#include <Poco/JSON/Object.h>

#include "Command/Query/QueryText.h"
#include "Data/XObjectBase.h"

namespace Zuno {
namespace Command {

PropertyExpansion::PropertyExpansion(const std::string& text) : m_properties(splitCommaList(text))
{
}

PropertyExpansion::~PropertyExpansion() = default;

Poco::SharedPtr<Poco::JSON::Object> PropertyExpansion::apply(const Data::XObjectBase& object) const
{
  return object.toJSON(m_properties);
}

void PropertyExpansion::apply(Poco::JSON::Object& object) const
{
  expandMembers(object, [this](const std::string& name) {
    return std::find(m_properties.begin(), m_properties.end(), name) != m_properties.end() ? 0 : -1;
  });
}

}  // namespace Command
}  // namespace Zuno
